/*
 * Reads the shared-string part as a stream of XML tokens into texts and matching flags. Plain
 * items come whole from the scanner; others are gathered from their text runs in `raw`. Both end
 * in add_item, which decodes escapes, checks the result and appends it, so the limits and flags do
 * not depend on the way taken. Cells refer to strings by position, so the order of items must be
 * kept.
 */
#include "engine/xlsx/shared_strings.h"

#include <charconv>
#include <cstring>

#include "engine/table/no_value_text.h"
#include "engine/table/read_limits.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/background_inflater.h"
#include "engine/xlsx/xml_scanner.h"

namespace tallyport {

namespace {

constexpr uint64_t kMaxSharedStringsPart = 256u << 20;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of an escape "_xHHHH_" at text[i], or -1.
int escape_at(std::string_view text, size_t i) {
    // The length test comes first and covers the indexing that follows, so a caller may pass an
    // `i` near or past the end and get -1.
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        int h = hex_value(text[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

}  // namespace

// Copies the stretches between escapes and resumes after each one, so decoded output is never read
// again: "_x005F_x000D_" gives the literal text "_x000D_", not a carriage return.
void append_unescaped_ooxml_text(std::string_view text, std::string& out) {
    size_t i = 0;
    while (i < text.size()) {
        size_t u = text.find("_x", i);
        if (u == std::string_view::npos) break;
        out.append(text.data() + i, u - i);
        int unit = escape_at(text, u);
        if (unit < 0) {
            // Moves on by the underscore alone, because a real escape may start right behind it:
            // in "_x_x000D_" the second one is still decoded.
            out.push_back('_');
            i = u + 1;
            continue;
        }
        // A high surrogate followed directly by a low one forms a single character: D83D and DE00
        // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Both escapes are used up, 14 bytes in
        // all.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int low = escape_at(text, u + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(low) - 0xDC00));
                i = u + 14;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.append(text.data() + u, 7);  // a lone surrogate stays as written
        } else {
            append_utf8(out, uint32_t(unit));
        }
        i = u + 7;
    }
    out.append(text.data() + i, text.size() - i);
}

void require_utf8(std::string_view text, std::string_view part) {
    if (!is_valid_utf8(text))
        throw DamagedWorkbook("part \"" + std::string(part) + "\" holds text that is not valid UTF-8");
}

SharedStrings read_shared_strings(XlsxPackage& package, const std::string& part) {
    SharedStrings out;
    // No part name, or a part that is not in the package, gives an empty table rather than a
    // failure.
    if (part.empty()) return out;
    auto stream = package.open_part(part, kMaxSharedStringsPart);
    if (!stream) return out;
    // Must outlive the scanner, whose callback holds a reference to it.
    BackgroundInflater inflater(std::move(stream));
    XmlScanner xml([&inflater](char* b, size_t n) { return inflater.read(b, n); }, part);

    std::string raw, decoded;
    size_t phonetic_depth = 0;  // inside <rPh>: reading aid, not part of the value
    bool in_item = false, in_text = false, in_sst = false;
    // Adds one entry to texts and one to flags unless it throws. Empty items are added too, since
    // leaving one out would shift the index of those after it.
    const auto add_item = [&](std::string_view text) {
        decoded.clear();
        append_unescaped_ooxml_text(text, decoded);
        // The check runs on the decoded text, which is what gets stored.
        require_utf8(decoded, part);
        if (exceeds_cell_text_limit(decoded)) throw cell_text_too_long();
        uint8_t flag = decoded.empty()             ? SharedStrings::kEmptyText
                       : is_no_value_text(decoded) ? SharedStrings::kNoValueText
                                                   : 0;
        out.texts.emplace_back(decoded);
        out.flags.push_back(flag);
        if (out.texts.size() > 50'000'000) throw DamagedWorkbook("it holds too many shared strings");
    };
    for (;;) {
        // Most items take the short way, with the same outcome.
        if (in_sst && !in_item && phonetic_depth == 0) {
            std::string_view text;
            while (xml.next_plain_shared_string(text)) add_item(text);
        }
        // Takes what the short way left: an item of another form, or a tag outside the items. Once
        // such an item has ended, the loop tries the short way again.
        XmlScanner::Token token = xml.next();
        if (token == XmlScanner::Token::End) break;
        std::string_view name = xml.name();
        switch (token) {
            case XmlScanner::Token::StartTag:
                if (name == "sst") in_sst = true;
                if (name == "sst" && out.texts.empty()) {
                    uint64_t count = 0;
                    std::string_view c = xml.attribute("uniqueCount");
                    std::from_chars(c.data(), c.data() + c.size(), count);
                    // The declared count only sizes the reservation and is capped: a count of
                    // 5,000,000 reserves 1,048,576 entries. One that cannot be parsed leaves 0.
                    out.texts.reserve(size_t(std::min<uint64_t>(count, 1u << 20)));
                } else if (name == "si") {
                    in_item = true;
                    raw.clear();
                } else if (name == "rPh") {
                    // A depth rather than a flag, so that text stays left out until the outermost
                    // <rPh> has closed.
                    ++phonetic_depth;
                } else if (name == "t" && in_item && phonetic_depth == 0) {
                    in_text = true;
                }
                break;
            case XmlScanner::Token::EndTag:
                if (name == "t") {
                    in_text = false;
                } else if (name == "rPh") {
                    // The test keeps an unmatched end tag from wrapping the unsigned depth, which
                    // would shut out the text of later items.
                    if (phonetic_depth) --phonetic_depth;
                } else if (name == "si" && in_item) {
                    in_item = false;
                    add_item(raw);
                }
                break;
            case XmlScanner::Token::Text:
                if (in_text) {
                    // Several <t> runs of one item join here. The size test follows each append,
                    // so an oversized item stops before its end tag.
                    raw.append(xml.text());
                    // No character takes more than 14 bytes here (an escaped surrogate pair).
                    if (raw.size() > 14 * MAX_CELL_TEXT_CHARS) throw cell_text_too_long();
                }
                break;
            case XmlScanner::Token::End:
                break;
        }
    }
    return out;
}

}  // namespace tallyport
