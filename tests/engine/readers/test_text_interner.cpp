// The texts of a sheet's own cells are stored once each: a text read again gives the stored one,
// with its characters, however many texts the table has grown to hold and however their hashes
// fall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/xlsx/package.h"
#include "engine/xlsx/text_interner.h"

namespace tallyport {
namespace {

const std::string kPart = "xl/worksheets/sheet1.xml";

// The index at the end makes each text different, and the product varies the first characters too:
// i = 2 gives "15838 Church Lane, Gate 2".
std::vector<std::string> distinct_texts(size_t count) {
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(std::to_string(i * 7919) + " Church Lane, Gate " + std::to_string(i));
    return out;
}

TEST(TextInterner, ATextReadAgainIsTheStoredOne) {
    TextInterner interner;
    const std::vector<std::string> texts = distinct_texts(50000);  // the table grows many times
    std::vector<const char*> stored;
    // Only the addresses are kept, so the second pass can tell the stored text from an equal copy.
    // They match only if growing the table leaves stored characters where they are.
    for (const std::string& text : texts) stored.push_back(interner.intern(text, kPart).text.view().data());
    for (size_t i = 0; i < texts.size(); ++i) {
        const TextInterner::Known& again = interner.intern(texts[i], kPart);
        ASSERT_EQ(again.text.view(), texts[i]);
        ASSERT_EQ(again.text.view().data(), stored[i]) << texts[i];
    }
}

TEST(TextInterner, TextsWhoseHashesCollideKeepTheirOwnCharacters) {
    TextInterner interner;
    const std::vector<std::string> texts = distinct_texts(300);
    // This overload takes the hash from the caller, so 300 texts share each hash and only
    // comparing characters can separate them. The first inner loop stores, the second looks up.
    for (const uint32_t hash : {0u, 7u, 1023u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(hash);
        for (const std::string& text : texts) ASSERT_EQ(interner.intern(text, hash, kPart).text.view(), text);
        for (const std::string& text : texts) ASSERT_EQ(interner.intern(text, hash, kPart).text.view(), text);
    }
}

TEST(TextInterner, TellsTheTextsThatStandForNoValue) {
    TextInterner interner;
    const struct {
        const char* text;
        bool no_value;
    } cases[] = {{"n/a", true},   {"NULL", true},   {"#N/A", true},
                 {"n/a ", false}, {"None!", false}, {"0", false}};
    // The second round asks about texts already stored, so the flag must stay with the entry. The
    // whole text has to match: the trailing space makes "n/a " a value.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) EXPECT_EQ(interner.intern(c.text, kPart).no_value, c.no_value) << c.text;
}

TEST(TextInterner, RefusesATextThatIsNotUtf8) {
    TextInterner interner;
    interner.intern("caf\xC3\xA9", kPart);
    try {
        // E9 opens a three-byte UTF-8 sequence, but no continuation bytes follow it.
        interner.intern("caf\xE9", kPart);
        FAIL() << "no error";
    } catch (const DamagedWorkbook& e) {
        EXPECT_NE(std::string(e.what()).find(kPart), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tallyport
