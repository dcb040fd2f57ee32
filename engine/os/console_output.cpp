#include "engine/os/console_output.h"

#include <algorithm>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tallyport {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence a lead byte starts, and the range its second byte must lie in
// (which rules out overlong forms, surrogates and values past U+10FFFF); 0 for no lead byte.
struct Lead {
    size_t length;
    unsigned char low, high;
};

Lead lead_of(unsigned char b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

void append_code_point(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out.push_back(char16_t(c));
    } else {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

}  // namespace

size_t append_utf16(std::string_view utf8, std::u16string& out, bool final) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char b = bytes[i];
        const Lead lead = lead_of(b);
        if (lead.length == 1) {
            out.push_back(char16_t(b));
            ++i;
            continue;
        }
        if (lead.length == 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // As much of the sequence as is well formed; a broken one is replaced once, and the byte
        // that broke it starts afresh.
        char32_t c = b & (0xFF >> (lead.length + 1));
        size_t n = 1;
        for (; n < lead.length && i + n < size; ++n) {
            const unsigned char next = bytes[i + n];
            const bool fits = n == 1 ? next >= lead.low && next <= lead.high : continuation(next);
            if (!fits) break;
            c = (c << 6) | (next & 0x3F);
        }
        if (n == lead.length) {
            append_code_point(c, out);
        } else if (i + n == size && !final) {
            return i;  // cut at the end: the rest comes with the next piece
        } else {
            out.push_back(kReplacement);
        }
        i += n;
    }
    return i;
}

Utf16Output::Utf16Output(Sink sink) : sink_(std::move(sink)), bytes_(4096) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
}

Utf16Output::~Utf16Output() { pass_on(true); }

Utf16Output::int_type Utf16Output::overflow(int_type c) {
    pass_on(false);
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int Utf16Output::sync() {
    pass_on(false);
    return 0;
}

void Utf16Output::pass_on(bool final) {
    const size_t held = size_t(pptr() - pbase());
    text_.clear();
    const size_t used = append_utf16(std::string_view(pbase(), held), text_, final);
    // What a cut character left moves to the front, to be completed by the next bytes.
    std::copy(pbase() + used, pptr(), bytes_.data());
    setp(bytes_.data(), bytes_.data() + bytes_.size());
    pbump(int(held - used));
    if (!text_.empty()) sink_(text_);
}

void write_consoles_in_unicode() {
#ifdef _WIN32
    struct Stream {
        DWORD id;
        std::ostream& stream;
    };
    for (const Stream& s : {Stream{STD_OUTPUT_HANDLE, std::cout}, Stream{STD_ERROR_HANDLE, std::cerr}}) {
        HANDLE handle = ::GetStdHandle(s.id);
        DWORD mode = 0;
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) continue;
        s.stream.flush();
        // Never destroyed: the streams write through it until their last flush at exit.
        auto* output =
            new Utf16Output([handle](std::u16string_view text) {  // NOLINT(cppcoreguidelines-owning-memory)
                while (!text.empty()) {
                    const DWORD piece = DWORD(std::min<size_t>(text.size(), 8192));
                    DWORD written = 0;
                    if (!::WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.data()), piece,
                                         &written, nullptr) ||
                        written == 0)
                        return;
                    text.remove_prefix(written);
                }
            });
        s.stream.rdbuf(output);
    }
#endif
}

}  // namespace tallyport
