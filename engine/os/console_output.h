#pragma once
// Standard output and error shown right in a Windows console. A console shows the bytes it is
// given through its code page (437 or 1252 in an American office), so UTF-8 such as "Zoë" or
// "⚠️" would read "ZoÃ«" and "â ï¸": written to a console, the text goes as UTF-16 through the
// console's own call. Output into a file or a pipe stays UTF-8 bytes.
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport {

// UTF-8 bytes in, in pieces of any size, UTF-16 text out in whole characters: a character cut
// between two writes is held until its end comes. Bytes that are not UTF-8 come out as U+FFFD.
class Utf16Output : public std::streambuf {
public:
    using Sink = std::function<void(std::u16string_view)>;
    explicit Utf16Output(Sink sink);
    ~Utf16Output() override;
    Utf16Output(const Utf16Output&) = delete;
    Utf16Output& operator=(const Utf16Output&) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void pass_on(bool final);

    Sink sink_;
    std::vector<char> bytes_;
    std::u16string text_;
};

// The UTF-16 form of the UTF-8 bytes appended to `out`; the bytes used. A character cut at the
// end is left unused unless `final`.
size_t append_utf16(std::string_view utf8, std::u16string& out, bool final);

// On Windows, std::cout and std::cerr write through the console's UTF-16 call when they are a
// console. Nothing changes elsewhere or for output redirected into a file or a pipe.
void write_consoles_in_unicode();

}  // namespace tallyport
