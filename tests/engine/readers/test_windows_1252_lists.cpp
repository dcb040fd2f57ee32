// A customer list as the accounting program writes it (Windows-1252) matches the export's
// customers, whose names the workbook holds as Unicode.
#include <gtest/gtest.h>

#include "engine/journal/transform.h"
#include "engine/table/table_ops.h"
#include "engine/validation/validation.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;

TEST(Windows1252Lists, CustomersWithAccentsAndTypographicApostrophesMatchTheExport) {
    ScratchFolder folder;
    MappingSet maps = write_mappings(folder.path());
    // 0xF1 is ñ and 0x92 the typographic apostrophe in Windows-1252; neither is valid UTF-8 here.
    write_text(maps.customers,
               "Customer ID,Customer Name\r\nPENA01,Pe\xF1"
               "a Construction\r\nOBRIEN01,O\x92"
               "Brien Excavating\r\n");
    ExportLine pena;
    pena.order = num(7001);
    pena.customer = txt("Peña Construction");
    ExportLine obrien;
    obrien.order = num(7002);
    obrien.ticket = num(100000556);
    obrien.customer = txt("O’Brien Excavating");
    const auto export_file = folder / "export.xlsx";
    write_sheet(export_file, export_sheet({pena, obrien}));

    const ValidationReport report = validate_billing_data(export_file, maps.customers, maps.items, maps.tax);
    EXPECT_TRUE(report.missing_customers.empty());

    const TransformResult result = transform_cmd_to_sage(export_file, maps.customers, maps.tax, maps.items);
    std::vector<std::string> ids;
    for (const CellValue& id : distinct_values(result.journal, "Customer ID", false))
        ids.push_back(text_form(id));
    EXPECT_EQ(ids, (std::vector<std::string>{"PENA01", "OBRIEN01"}));
}

}  // namespace
}  // namespace tallyport
