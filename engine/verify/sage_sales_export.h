#pragma once
// Sage 50's export of its Sales Journal (File → Select Import/Export → Accounts Receivable →
// Sales Journal → Export, with "Include Headings"; Sage names it SALES.CSV): what Sage really
// holds after an import. Read by its header names, in UTF-8 or Windows-1252 like the lists.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/table/error.h"
#include "engine/verify/booked_invoice.h"

namespace tallyport {

// The columns without which the invoices cannot be checked, in the order named to the user.
inline const std::vector<std::string> SALES_EXPORT_REQUIRED_COLUMNS = {"Customer ID", "Invoice/CM #", "Date",
                                                                       "Amount"};

// A file that is not a Sage Sales Journal export; the message is the "Wrong File Type" text.
class WrongFileType : public Error {
public:
    using Error::Error;
};

// The "Wrong File Type" text for a header that is no Sales Journal export; none when it is one.
std::optional<std::string> sales_export_refusal(const std::vector<std::string>& columns);

// The export's invoices in file order. WrongFileType for another kind of file, an Error when it
// cannot be read.
std::vector<BookedInvoice> read_sage_sales_export(const std::filesystem::path& file);

}  // namespace tallyport
