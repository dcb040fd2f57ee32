#pragma once
// Texts of Excel 5/95 workbooks, which are bytes in the code page the workbook names.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tallyport {

class CodePageText {
public:
    // A code page number as the workbook's CODEPAGE record gives it (1252, 1251, 1258, 932,
    // 32768 for Mac Roman ...). DamagedWorkbook for one that cannot be converted.
    explicit CodePageText(uint16_t code_page);
    ~CodePageText();
    CodePageText(const CodePageText&) = delete;
    CodePageText& operator=(const CodePageText&) = delete;

    std::string to_utf8(std::string_view bytes);

private:
    struct Converter;
    std::unique_ptr<Converter> converter_;
    bool ascii_compatible_ = true;
};

}  // namespace tallyport
