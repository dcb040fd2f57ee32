/*
 * Packs XML written by a test into an .xlsx file and tells how the reader takes it.
 * HandMadeWorkbook::parts puts the fragments into the elements that surround them, write_zip
 * stores the resulting parts in their order, and read_error_of returns the message with which the
 * reader refuses a file. The fragments are neither checked nor escaped, so a test can write faulty
 * XML as easily as valid XML.
 */
#include "xlsx_fixture.h"

#include <minizip/zip.h>

#include <stdexcept>

#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport::fixture {

namespace {
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of r:id and as the beginning of the relationship types, which add
// "/worksheet" or "/styles" to it.
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPkg = "http://schemas.openxmlformats.org/package/2006/relationships";
}  // namespace

void write_zip(const std::filesystem::path& path, const std::vector<ZipPart>& parts, bool deflate) {
    zipFile zf = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("cannot create " + path.string());
    for (const auto& part : parts) {
        // Zeroed, so the entries carry a fixed date and not the time of the run.
        zip_fileinfo info{};
        // The calls run from left to right and stop at the first failure, so nothing is written to
        // an entry that did not open. Method 0 stores the bytes uncompressed. The final 0 leaves
        // zip64 off for the entry, which limits a part to less than 4 GB.
        if (zipOpenNewFileInZip64(zf, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  deflate ? Z_DEFLATED : 0, deflate ? Z_DEFAULT_COMPRESSION : 0,
                                  0) != ZIP_OK ||
            zipWriteInFileInZip(zf, part.content.data(), unsigned(part.content.size())) != ZIP_OK ||
            zipCloseFileInZip(zf) != ZIP_OK) {
            // Releases the handle before the exception leaves; the incomplete file stays on disk.
            zipClose(zf, nullptr);
            throw std::runtime_error("cannot write " + part.name);
        }
    }
    // zipClose writes the directory of entries, without which the file is no readable zip, so its
    // failure counts like a failed write.
    if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("cannot close " + path.string());
}

std::vector<ZipPart> HandMadeWorkbook::parts() const {
    // rId1 is the id by which workbook.xml names its sheet, so the two must agree. Targets count
    // from the folder of the workbook part, xl.
    std::string rels = std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kPkg + "\">" +
                       "<Relationship Id=\"rId1\" Type=\"" + kRel +
                       "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // The same condition adds the part itself further down. If the two differed, the workbook
    // would refer to a part it lacks or hold one that nothing refers to.
    if (!shared_strings.empty())
        rels += std::string("<Relationship Id=\"rId2\" Type=\"") + kRel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    if (!cell_formats.empty())
        rels += std::string("<Relationship Id=\"rId3\" Type=\"") + kRel + "/styles\" Target=\"styles.xml\"/>";
    rels += "</Relationships>";

    // A reader finds its way from _rels/.rels to the workbook, and from there through the
    // workbook's relationships to the sheet.
    std::vector<ZipPart> out{
        {"_rels/.rels", std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kPkg +
                            "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\">" +
             (date1904 ? "<workbookPr date1904=\"1\"/>" : "") +
             "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/worksheets/sheet1.xml", std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain +
                                         "\"><sheetData>" + sheet_data + "</sheetData></worksheet>"},
    };
    if (!shared_strings.empty())
        out.push_back({"xl/sharedStrings.xml", std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kMain +
                                                   "\">" + shared_strings + "</sst>"});
    // number_formats alone make no styles part; they are written only together with cell formats.
    if (!cell_formats.empty()) {
        std::string xfs;
        // A cell's s attribute is a position in this list, counted from 0: with cell_formats {0,
        // 14}, a number_cell of style 1 gets format 14.
        for (int id : cell_formats) xfs += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
        out.push_back({"xl/styles.xml", std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain +
                                            "\"><numFmts>" + number_formats + "</numFmts><cellXfs>" + xfs +
                                            "</cellXfs></styleSheet>"});
    }
    return out;
}

std::string inline_cell(const std::string& ref, const std::string& text) {
    // The text becomes part of the XML as it stands, so a caller who wants valid XML has to escape
    // an ampersand or a less-than sign.
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::string number_cell(const std::string& ref, const std::string& value, int style) {
    // A cell without the attribute has style 0, so 0 is left out. The value is a text, so a test
    // decides its exact spelling, such as 1E3 for 1000.
    return "<c r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : std::string()) +
           "><v>" + value + "</v></c>";
}

std::string read_error_of(const std::filesystem::path& path) {
    try {
        // The workbook read is dropped, as only the failure matters. An exception of another type
        // is not caught and reaches the test.
        read_workbook(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "<read without an error>";
}

}  // namespace tallyport::fixture
