#include "engine/xls/code_page_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "engine/xlsx/package.h"

namespace tallyport {

struct CodePageText::Converter {
    UConverter* handle = nullptr;
    ~Converter() {
        if (handle) ucnv_close(handle);
    }
};

namespace {

UConverter* open_converter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) return nullptr;
    return c;
}

// The converter names that a code page number goes by.
UConverter* converter_for(uint16_t code_page) {
    switch (code_page) {
        case 0:
        case 367:    // plain ASCII, which writers also give for Western texts
        case 32769:  // Windows Western as Excel 2-4 named it
            return open_converter("windows-1252");
        case 1200:
            return open_converter("UTF-16LE");
        case 32768:
            return open_converter("macintosh");
        case 874:  // the Windows code pages for Thai and East Asian texts; their IBM namesakes
        case 932:  // map other bytes (the euro, the won sign) or, for 936, do not exist at all
        case 936:
        case 949:
        case 950:
            return open_converter("windows-" + std::to_string(code_page));
        default:
            break;
    }
    // The DOS code pages go by their IBM names, the rest by their Windows names; other aliases
    // of a bare number can name converters of another kind altogether (ibm-1234 is UTF-32).
    const std::string n = std::to_string(code_page);
    return open_converter(code_page < 1000 ? "ibm-" + n : "windows-" + n);
}

}  // namespace

CodePageText::CodePageText(uint16_t code_page) : converter_(std::make_unique<Converter>()) {
    converter_->handle = converter_for(code_page);
    if (!converter_->handle)
        throw DamagedWorkbook("its texts are in a code page (" + std::to_string(code_page) +
                              ") that cannot be read");
    ascii_compatible_ = code_page != 1200;
}

CodePageText::~CodePageText() = default;

std::string CodePageText::to_utf8(std::string_view bytes) {
    if (ascii_compatible_ &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return std::string(bytes);
    // Every byte gives at most two UTF-16 units, every unit at most three UTF-8 bytes.
    std::vector<UChar> units(bytes.size() * 2 + 1);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_->handle);
    const int32_t count = ucnv_toUChars(converter_->handle, units.data(), int32_t(units.size()), bytes.data(),
                                        int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) throw DamagedWorkbook("its texts cannot be read in their code page");
    std::string out(size_t(count) * 3 + 1, '\0');
    int32_t length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, units.data(), count, 0xFFFD, nullptr,
                       &status);
    if (U_FAILURE(status)) throw DamagedWorkbook("its texts cannot be read in their code page");
    out.resize(size_t(length));
    return out;
}

}  // namespace tallyport
