// Text for a Windows console: the converter's UTF-8 output becomes UTF-16 in whole characters,
// however the stream's writes cut it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/os/console_output.h"

namespace tallyport {
namespace {

struct Conversion {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

const Conversion CONVERSIONS[] = {
    {"plain", "Saved to: C:\\Exports\r\n", u"Saved to: C:\\Exports\r\n"},
    {"two bytes", "Zoë Łódź", u"Zoë Łódź"},
    {"three bytes", "✓ … €", u"✓ … €"},
    {"emoji and its variation selector", "⚠️ VOIDED", u"⚠️ VOIDED"},
    {"outside the basic plane", "💰 $1,234.50", u"💰 $1,234.50"},
    {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
    {"a lead byte without its end", "a\xC3z", u"a\uFFFDz"},
    {"a sequence broken after two bytes",
     "a\xE2\x9C"
     "z",
     u"a\uFFFDz"},
    {"an overlong form", "\xC0\xAF!", u"\uFFFD\uFFFD!"},
    {"an encoded surrogate", "\xED\xA0\x80!", u"\uFFFD\uFFFD\uFFFD!"},
    {"past the last code point", "\xF4\x90\x80\x80!", u"\uFFFD\uFFFD\uFFFD\uFFFD!"},
    {"cut at the very end", "ok\xE2\x9C", u"ok\uFFFD"},
};

TEST(ConsoleOutput, UtfEightBecomesUtfSixteenAndBrokenBytesAreReplaced) {
    for (const Conversion& c : CONVERSIONS) {
        SCOPED_TRACE(c.name);
        std::u16string out;
        EXPECT_EQ(append_utf16(c.utf8, out, true), c.utf8.size());
        EXPECT_EQ(out, c.utf16);
    }
}

// std::cout hands its buffer on in pieces of its own choosing: every cut, inside a character
// or between two, gives the same text, and no character is ever passed on in halves.
TEST(ConsoleOutput, ACharacterCutBetweenTwoWritesIsPassedOnWhole) {
    for (const Conversion& c : CONVERSIONS) {
        SCOPED_TRACE(c.name);
        for (size_t cut = 0; cut <= c.utf8.size(); ++cut) {
            std::u16string shown;
            bool halves = false;
            {
                Utf16Output output([&](std::u16string_view text) {
                    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) halves = true;
                    shown += text;
                });
                std::ostream stream(&output);
                stream << c.utf8.substr(0, cut) << std::flush;
                stream << c.utf8.substr(cut) << std::flush;
            }
            EXPECT_EQ(shown, c.utf16) << "cut after " << cut << " bytes";
            EXPECT_FALSE(halves);
        }
    }
}

// More than the stream's buffer at once: nothing is lost where the buffer fills.
TEST(ConsoleOutput, ALongTextPassesWholeThroughTheBuffer) {
    std::string utf8;
    std::u16string utf16;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "Zoë ⚠️ 💰 ";
        utf16 += u"Zoë ⚠️ 💰 ";
    }
    std::u16string shown;
    Utf16Output output([&](std::u16string_view text) { shown += text; });
    std::ostream stream(&output);
    stream << utf8 << std::flush;
    EXPECT_EQ(shown, utf16);
}

}  // namespace
}  // namespace tallyport
