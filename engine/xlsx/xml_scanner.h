#pragma once
// A streaming XML scanner for the large parts of a workbook (sheets, shared strings): it pulls
// the inflated bytes chunk by chunk and hands out one tag or text at a time, so that no part is
// ever held whole or as a tree. Names are compared by their local part (any prefix, any
// namespace). Malformed XML is a DamagedWorkbook.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/uninitialized_buffer.h"
#include "engine/xlsx/plain_cell.h"

namespace tallyport {

class XmlScanner {
public:
    // Fills up to `capacity` bytes into `buffer`; 0 at the end of the part.
    using Source = std::function<size_t(char* buffer, size_t capacity)>;
    enum class Token { StartTag, EndTag, Text, End };

    XmlScanner(Source source, std::string part_name);

    Token next();

    using PlainCell = tallyport::PlainCell;
    // Reads a plain cell when the next bytes are one (with all the checks next() makes on its
    // tokens); otherwise consumes nothing and gives false, and the caller goes on with next().
    // The views hold until the next read.
    bool next_plain_cell(PlainCell& cell);
    // Likewise a shared string in its plainest form: <si><t>text</t></si>, the <t> perhaps with
    // xml:space="preserve", and no markup, entity or carriage return in the text.
    bool next_plain_shared_string(std::string_view& text);
    // Likewise the tags between a sheet's rows in their plainest form: "</row>" closing an open
    // <row>, and <row name="value" ...> with unprefixed names, no declarations and one blank
    // before each attribute. `r`: the row's attribute of that local name (null data() when it
    // has none), as attribute() would give it.
    bool next_plain_row_end();
    bool next_plain_row_start(std::string_view& r);
    // The local name of the current tag (prefix removed). For an empty element (<a/>), a
    // StartTag is followed by its EndTag.
    std::string_view name() const { return name_; }
    // The raw value of an attribute of the current start tag by local name; empty when absent.
    std::string_view attribute(std::string_view local_name) const;
    bool has_attribute(std::string_view local_name) const;
    // The text of a Text token, entities decoded and line ends normalized; CDATA comes as text.
    std::string_view text() const { return text_; }
    size_t depth() const { return depth_; }
    // True when every byte the source gave has been taken as tokens: the next token is read from
    // the source's next bytes.
    bool all_taken() const { return started_ && pos_ == end_ && !pending_end_; }

    [[noreturn]] void fail(const std::string& what) const;

private:
    Source source_;
    std::string part_;
    ByteBuffer buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool seen_root_ = false;
    bool pending_end_ = false;
    bool started_ = false;

    std::string_view name_;
    std::string_view text_;
    std::string scratch_;
    struct Attribute {
        std::string_view name, value;
    };
    std::array<Attribute, 24> attrs_{};
    size_t attr_count_ = 0;
    // Qualified names of the open elements, one after the other, and where each starts.
    std::string open_names_;
    std::array<size_t, 257> open_starts_{};
    size_t depth_ = 0;

    bool fill_more();
    size_t find_char(size_t from, char c);
    size_t find_seq(size_t from, std::string_view seq);
    bool have(size_t count);
    bool start_tag();
    bool end_tag();
    std::string_view decode(const char* begin, const char* end);
};

}  // namespace tallyport
