#pragma once
// Excel workbook streams built record by record, for the cases that no spreadsheet program at
// hand writes: Excel 5/95 texts in a code page, error and boolean cells, text results that run
// on into CONTINUE records, encrypted and older streams, broken lengths.
#include <cstdint>
#include <string>
#include <vector>

namespace tallyport::fixture {

std::string biff_u16(uint16_t v);
std::string biff_u32(uint32_t v);
std::string biff_f64(double v);
// One record: type, length, data.
std::string biff_record(uint16_t type, const std::string& data);
// An Excel 97-2003 text of one-byte characters: count, option byte, characters.
std::string biff8_text(const std::string& latin1);

// A workbook stream of one sheet: its globals (`globals` between BOF and BOUNDSHEET, such as
// CODEPAGE, FORMAT and XF records) and the records of its sheet. `version` is 0x0600 for Excel
// 97-2003 and 0x0500 for Excel 5/95. Cell records give their format as XF 0 unless they say.
std::string biff_workbook(uint16_t version, const std::string& globals, const std::string& sheet);

// Cell records: row, column, XF, then what each holds.
std::string biff_number(uint16_t row, uint16_t column, double value, uint16_t xf = 0);
std::string biff_rk(uint16_t row, uint16_t column, uint32_t rk, uint16_t xf = 0);
std::string biff_label_sst(uint16_t row, uint16_t column, uint32_t index);
std::string biff_bool_err(uint16_t row, uint16_t column, uint8_t value, bool is_error);
// A formula whose result is a number.
std::string biff_formula(uint16_t row, uint16_t column, double result, uint16_t xf = 0);
// A formula whose result is special: 0 text (a STRING record follows), 1 boolean, 2 error, 3 empty text.
std::string biff_special_formula(uint16_t row, uint16_t column, uint8_t type, uint8_t value);
// An XF record that gives a cell the number format `format`.
std::string biff_xf(uint16_t format);

}  // namespace tallyport::fixture
