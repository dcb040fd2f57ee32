/*
 * Cuts the bytes of an XML part into start tags, end tags and text while holding only a window of
 * it: buf_ from pos_ to end_ is what the source has given and no token has taken. next() reads any
 * token; the next_plain methods try a whole cell, shared string or row tag in one step, and on
 * false leave the token for next() to parse. Both routes keep depth_, open_names_ and name_ in
 * step, so calls can be mixed. A refill moves the window and may reallocate it, which invalidates
 * earlier views into it.
 */
#include "engine/xlsx/xml_scanner.h"

#include <algorithm>
#include <cstring>

#include "engine/table/text_utils.h"
#include "engine/xlsx/package.h"
#include "engine/xlsx/plain_cell.h"

namespace tallyport {

namespace {

constexpr size_t kInitialBuffer = 1 << 20;
// The buffer doubles from its first size up to this one; when unread bytes fill it and a token
// still needs more, fill_more() fails rather than grow again.
constexpr size_t kMaxToken = 64u << 20;  // one tag or one text run
constexpr size_t kMaxDepth = 256;
constexpr size_t npos = std::string_view::npos;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view local_part(std::string_view qualified) {
    for (size_t i = qualified.size(); i-- > 0;)
        if (qualified[i] == ':') return qualified.substr(i + 1);
    return qualified;
}

// Short searches inline: a library call costs more than the few bytes of a tag.
inline const char* find_byte(const char* p, const char* end, char c) {
    for (const char* stop = std::min(end, p + 32); p < stop; ++p)
        if (*p == c) return p;
    if (p >= end) return nullptr;
    return static_cast<const char*>(std::memchr(p, c, size_t(end - p)));
}

inline bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

XmlScanner::XmlScanner(Source source, std::string part_name)
    : source_(std::move(source)), part_(std::move(part_name)), buf_(kInitialBuffer) {}

void XmlScanner::fail(const std::string& what) const {
    throw DamagedWorkbook("part \"" + part_ + "\" is not well-formed XML (" + what + ")");
}

// Slides the unread bytes to the front over the taken ones, then appends one read from the source.
// The buffer grows only when unread bytes fill all of it. False means the source has ended.
// Offsets counted from pos_ survive the call; pointers and views into buf_ do not.
bool XmlScanner::fill_more() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buf_.size()) {
        if (buf_.size() >= kMaxToken) fail("a tag or text is too long");
        buf_.resize(buf_.size() * 2);
    }
    size_t n = source_(buf_.data() + end_, buf_.size() - end_);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

bool XmlScanner::have(size_t count) {
    while (end_ - pos_ < count)
        if (!fill_more()) return false;
    return true;
}

// Offsets are relative to pos_, which fill_more may move.
size_t XmlScanner::find_char(size_t from, char c) {
    for (;;) {
        if (pos_ + from < end_) {
            const char* hit = find_byte(buf_.data() + pos_ + from, buf_.data() + end_, c);
            if (hit) return size_t(hit - buf_.data()) - pos_;
            // What was searched is not searched again: the next turn starts at the first new byte,
            // and the offset stays right after a refill because it counts from pos_.
            from = end_ - pos_;
        }
        if (!fill_more()) return npos;
    }
}

size_t XmlScanner::find_seq(size_t from, std::string_view seq) {
    for (;;) {
        size_t at = find_char(from, seq[0]);
        if (at == npos) return npos;
        if (!have(at + seq.size())) return npos;
        if (std::memcmp(buf_.data() + pos_ + at, seq.data(), seq.size()) == 0) return at;
        // One byte on, not past the failed try, as candidates may overlap: in "--->" the try at 0
        // sees "---" and the one at 1 finds "-->".
        from = at + 1;
    }
}

// Gives a view into the buffer when the text has no '&' or '\r' to change; otherwise builds the
// text in scratch_, which the next such text overwrites.
std::string_view XmlScanner::decode(const char* begin, const char* end) {
    if (!find_byte(begin, end, '&') && !find_byte(begin, end, '\r')) return {begin, size_t(end - begin)};
    scratch_.clear();
    std::string fault;
    if (!decode_xml_text(std::string_view(begin, size_t(end - begin)), scratch_, fault)) fail(fault);
    return scratch_;
}

XmlScanner::Token XmlScanner::next() {
    if (!started_) {
        started_ = true;
        if (have(3) && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0)
            pos_ += 3;
        else if (have(2) && (std::memcmp(buf_.data(), "\xFF\xFE", 2) == 0 ||
                             std::memcmp(buf_.data(), "\xFE\xFF", 2) == 0))
            fail("it is encoded in UTF-16, not UTF-8");
    }
    // The EndTag owed for an empty element: no name was pushed for it, so only the depth drops,
    // and name_ still holds the start tag's name.
    if (pending_end_) {
        pending_end_ = false;
        --depth_;
        return Token::EndTag;
    }
    for (;;) {
        if (pos_ == end_ && !fill_more()) {
            if (!seen_root_) fail("no root element");
            if (depth_ != 0) fail("the part ends inside an open element");
            return Token::End;
        }
        if (buf_[pos_] != '<') {
            size_t lt = find_char(0, '<');
            size_t len = lt == npos ? end_ - pos_ : lt;
            // Taken only after find_char(), whose refill may have moved the bytes.
            const char* begin = buf_.data() + pos_;
            pos_ += len;
            if (depth_ == 0) {
                for (size_t i = 0; i < len; ++i)
                    if (!is_space(begin[i])) fail("text outside the root element");
                continue;
            }
            text_ = decode(begin, begin + len);
            return Token::Text;
        }
        if (!have(2)) fail("a truncated tag");
        char second = buf_[pos_ + 1];
        if (second == '?') {
            size_t close = find_seq(2, "?>");
            if (close == npos) fail("an unterminated processing instruction");
            pos_ += close + 2;
            continue;
        }
        if (second == '!') {
            if (have(4) && std::memcmp(buf_.data() + pos_, "<!--", 4) == 0) {
                size_t close = find_seq(4, "-->");
                if (close == npos) fail("an unterminated comment");
                pos_ += close + 3;
                continue;
            }
            if (have(9) && std::memcmp(buf_.data() + pos_, "<![CDATA[", 9) == 0) {
                size_t close = find_seq(9, "]]>");
                if (close == npos) fail("an unterminated CDATA section");
                if (depth_ == 0) fail("CDATA outside the root element");
                // Entities are not recognized inside CDATA, so the bytes go out undecoded: "&amp;"
                // stays five characters.
                text_ = std::string_view(buf_.data() + pos_ + 9, close - 9);
                pos_ += close + 3;
                return Token::Text;
            }
            fail("a document type declaration");
        }
        for (;;) {
            bool complete = second == '/' ? end_tag() : start_tag();
            if (complete) return second == '/' ? Token::EndTag : Token::StartTag;
            if (!fill_more()) fail("a truncated tag");
        }
    }
}

// Both parse the tag at pos_ in one pass; false when the buffer ends inside it (nothing is
// consumed then, and the caller refills and parses again).
bool XmlScanner::end_tag() {
    const char* begin = buf_.data() + pos_ + 2;
    const char* gt = find_byte(begin, buf_.data() + end_, '>');
    if (!gt) return false;
    std::string_view inner(begin, size_t(gt - begin));
    while (!inner.empty() && is_space(inner.back())) inner.remove_suffix(1);
    pos_ = size_t(gt - buf_.data()) + 1;
    if (depth_ == 0) fail("</" + std::string(inner) + "> closes no element");
    // The innermost name runs from its start to the end of open_names_: with worksheet, sheetData
    // and row open the starts are 0, 9 and 18, and closing row cuts the string back to 18.
    size_t open_start = open_starts_[depth_ - 1];
    std::string_view open(open_names_.data() + open_start, open_names_.size() - open_start);
    // Qualified names are compared, so "</x:row>" does not close "<row>" although both have the
    // local name "row".
    if (!same(open, inner)) fail("</" + std::string(inner) + "> does not close <" + std::string(open) + ">");
    open_names_.resize(open_start);
    --depth_;
    name_ = local_part(inner);
    return true;
}

// Sets pos_ and attr_count_ only once the closing '>' is found, so running out of bytes at any
// earlier point can return false, and next() parses the tag again from its '<' after a refill.
bool XmlScanner::start_tag() {
    const char* const tag = buf_.data() + pos_;
    const char* const end = buf_.data() + end_;
    const char* p = tag + 1;
    while (p < end && !is_space(*p) && *p != '>' && *p != '/') ++p;
    if (p >= end) return false;
    std::string_view qualified(tag + 1, size_t(p - tag - 1));
    if (qualified.empty()) fail("a tag without a name");

    bool empty_element = false;
    size_t count = 0;
    for (;;) {
        while (p < end && is_space(*p)) ++p;
        if (p >= end) return false;
        if (*p == '>') break;
        if (*p == '/') {
            if (p + 1 >= end) return false;
            if (p[1] != '>') fail("a stray '/' in <" + std::string(qualified) + ">");
            empty_element = true;
            ++p;
            break;
        }
        const char* an = p;
        while (p < end && *p != '=' && !is_space(*p) && *p != '>' && *p != '/') ++p;
        std::string_view attr_name(an, size_t(p - an));
        while (p < end && is_space(*p)) ++p;
        if (p >= end) return false;
        if (*p != '=' || attr_name.empty()) fail("a malformed attribute in <" + std::string(qualified) + ">");
        ++p;
        while (p < end && is_space(*p)) ++p;
        if (p >= end) return false;
        if (*p != '"' && *p != '\'') fail("an unquoted attribute in <" + std::string(qualified) + ">");
        const char quote = *p++;
        // Only the same quote ends the value, so a '>' or '/' inside it does not end the tag.
        const char* close = find_byte(p, end, quote);
        if (!close) return false;
        // Left out because its local part could pass for a real attribute: "xmlns:r" would answer
        // to "r".
        bool declaration = attr_name.size() >= 5 && std::memcmp(attr_name.data(), "xmlns", 5) == 0;
        if (!declaration && count < attrs_.size())
            attrs_[count++] = {local_part(attr_name), std::string_view(p, size_t(close - p))};
        p = close + 1;
    }
    pos_ = size_t(p - buf_.data()) + 1;
    attr_count_ = count;

    if (depth_ == 0 && seen_root_) fail("a second root element");
    seen_root_ = true;
    if (depth_ >= kMaxDepth) fail("elements nested too deeply");
    name_ = local_part(qualified);
    // Counted in depth_ but given no entry in open_starts_, so until next() has handed out the
    // EndTag nothing may look up the innermost name; the plain readers refuse while pending_end_
    // is set.
    if (empty_element) {
        ++depth_;
        pending_end_ = true;
    } else {
        open_starts_[depth_++] = open_names_.size();
        open_names_.append(qualified);
    }
    return true;
}

// The first match wins when two attributes share a local name, as "id" and "r:id" do. An absent
// attribute and an empty value both give an empty view; has_attribute() tells them apart.
std::string_view XmlScanner::attribute(std::string_view local_name) const {
    for (size_t i = 0; i < attr_count_; ++i)
        if (same(attrs_[i].name, local_name)) return attrs_[i].value;
    return {};
}

bool XmlScanner::has_attribute(std::string_view local_name) const {
    for (size_t i = 0; i < attr_count_; ++i)
        if (same(attrs_[i].name, local_name)) return true;
    return false;
}

// The tokens of such a cell need none of next()'s checks but these: the tag names match (both
// "c", the value's both "v"), and the cell does not nest too deeply or stand outside the root.
bool XmlScanner::next_plain_cell(PlainCell& cell) {
    // An inline string's text lies three levels in.
    if (pending_end_ || !started_ || depth_ == 0 || depth_ + 3 > kMaxDepth) return false;
    for (;;) {
        const char* p = buf_.data() + pos_;
        switch (scan_plain_cell(p, buf_.data() + end_, cell)) {
            case PlainScan::Read:
                // Start and end tag are taken together, so depth_ and open_names_ need no change.
                // attrs_ is not touched either, so attribute() does not describe this cell.
                pos_ = size_t(p - buf_.data());
                name_ = "c";
                return true;
            case PlainScan::NotPlain:
                return false;
            case PlainScan::Truncated:
                // More bytes only where next() would read them too: the cell runs past the buffer.
                if (end_ - pos_ > kMaxPlainCell || !fill_more()) return false;
        }
    }
}

// Does not refill: with fewer than six bytes at hand it gives false and leaves the tag to next().
bool XmlScanner::next_plain_row_end() {
    static constexpr std::string_view kEnd = "</row>";
    if (pending_end_ || !started_ || depth_ == 0 || end_ - pos_ < kEnd.size() ||
        std::memcmp(buf_.data() + pos_, kEnd.data(), kEnd.size()) != 0)
        return false;
    const size_t open_start = open_starts_[depth_ - 1];
    // An element opened as "x:row" is not closed here; next() then reports the mismatch.
    if (!same(std::string_view(open_names_).substr(open_start), "row")) return false;
    open_names_.resize(open_start);
    --depth_;
    pos_ += kEnd.size();
    name_ = "row";
    return true;
}

// Takes the tag only when it is whole in the buffer. Anything unexpected, such as "<rows>",
// "<row/>" or a single-quoted value, gives false with pos_ unmoved, and next() parses it afresh; r
// may already be set by then, so it counts only on true. For <row r="5" spans="1:3"> it stores two
// attributes and sets r to "5".
bool XmlScanner::next_plain_row_start(std::string_view& r) {
    if (pending_end_ || !started_ || depth_ == 0 || depth_ >= kMaxDepth) return false;
    const char* const tag = buf_.data() + pos_;
    const char* const end = buf_.data() + end_;
    if (end - tag < 5 || std::memcmp(tag, "<row", 4) != 0) return false;
    const char* p = tag + 4;
    size_t count = 0;
    r = {};
    for (;;) {
        if (p >= end) return false;
        if (*p == '>') break;
        if (*p != ' ' || count == attrs_.size()) return false;
        const char* const name = ++p;
        while (p < end && *p != '=' && *p != '"' && *p != '>' && *p != '/' && !is_space(*p)) ++p;
        if (p == name || end - p < 2 || p[0] != '=' || p[1] != '"') return false;
        const std::string_view attr_name(name, size_t(p - name));
        if (attr_name.size() >= 5 && std::memcmp(name, "xmlns", 5) == 0) return false;
        p += 2;
        const char* const close = find_byte(p, end, '"');
        if (!close) return false;
        attrs_[count] = {local_part(attr_name), std::string_view(p, size_t(close - p))};
        // Tested by data(), not by length: an empty value still has an address, so a later
        // attribute with the same local name cannot replace it, just as attribute() takes the
        // first.
        if (!r.data() && same(attrs_[count].name, "r")) r = attrs_[count].value;
        ++count;
        p = close + 1;
    }
    attr_count_ = count;
    pos_ = size_t(p - buf_.data()) + 1;
    open_starts_[depth_++] = open_names_.size();
    open_names_.append("row");
    name_ = "row";
    return true;
}

namespace {

// The bytes of a plain shared string at `p`: Truncated when `end` cuts it short.
PlainScan scan_plain_shared_string(const char*& at, const char* end, std::string_view& text) {
    static constexpr std::string_view kStart = "<si><t", kPreserve = " xml:space=\"preserve\"",
                                      kEnd = "</t></si>";
    const char* p = at;
    // One byte beyond "<si><t" is required because the test after the comparison reads it without
    // a bounds check.
    if (size_t(end - p) < kStart.size() + 1) return PlainScan::Truncated;
    if (std::memcmp(p, kStart.data(), kStart.size()) != 0) return PlainScan::NotPlain;
    p += kStart.size();
    if (*p == ' ') {
        if (size_t(end - p) < kPreserve.size() + 1) return PlainScan::Truncated;
        if (std::memcmp(p, kPreserve.data(), kPreserve.size()) != 0) return PlainScan::NotPlain;
        p += kPreserve.size();
    }
    if (*p != '>') return PlainScan::NotPlain;
    const char* const begin = ++p;
    while (p < end && *p != '<' && *p != '&' && *p != '\r') ++p;
    if (p >= end) return PlainScan::Truncated;
    if (*p != '<') return PlainScan::NotPlain;
    if (size_t(end - p) < kEnd.size()) return PlainScan::Truncated;
    // A further element in the <si>, such as phonetic text, must not be skipped unseen, so next()
    // reads such a string.
    if (std::memcmp(p, kEnd.data(), kEnd.size()) != 0) return PlainScan::NotPlain;
    text = std::string_view(begin, size_t(p - begin));
    at = p + kEnd.size();
    return PlainScan::Read;
}

}  // namespace

bool XmlScanner::next_plain_shared_string(std::string_view& text) {
    if (pending_end_ || !started_ || depth_ == 0 || depth_ + 2 > kMaxDepth) return false;
    for (;;) {
        const char* p = buf_.data() + pos_;
        switch (scan_plain_shared_string(p, buf_.data() + end_, text)) {
            case PlainScan::Read:
                pos_ = size_t(p - buf_.data());
                name_ = "si";
                return true;
            case PlainScan::NotPlain:
                return false;
            case PlainScan::Truncated:
                // Each turn scans again from the "<si>", so once more than kMaxPlainCell bytes are
                // at hand and the string is still cut short, it goes to next().
                if (end_ - pos_ > kMaxPlainCell || !fill_more()) return false;
        }
    }
}

}  // namespace tallyport
