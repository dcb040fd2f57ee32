#pragma once
// One cell of a table: empty, integer, real, text or date-time.
#include <atomic>
#include <bit>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace tallyport {

// A calendar date with a time of day to the microsecond, without time zone.
// Held as microseconds since 1970-01-01 00:00:00 of the proleptic Gregorian calendar.
struct DateTime {
    int64_t micros = 0;

    struct Fields {
        int year, month, day, hour, minute, second, microsecond;
    };
    static std::optional<DateTime> from_fields(int year, int month, int day, int hour = 0, int minute = 0,
                                               int second = 0, int microsecond = 0);
    Fields fields() const;
    DateTime plus_days(int64_t days) const { return {micros + days * 86400LL * 1000000LL}; }
    auto operator<=>(const DateTime&) const = default;
};

// An immutable, reference-counted string, so that a cell stays 16 bytes and
// a shared string of a workbook is stored once however many cells use it.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string_view text);
    SharedText(const SharedText& other) noexcept;
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() {
        if (block_) release();
    }
    std::string_view view() const;
    bool is_null() const { return block_ == nullptr; }  // made by the default constructor, or moved from
    // True while other texts hold the same characters (copies of this one).
    bool is_shared() const { return block_ && block_->refs.load(std::memory_order_relaxed) > 1; }

private:
    struct Block {
        std::atomic<uint32_t> refs;
        size_t size;
        char* data() { return reinterpret_cast<char*>(this + 1); }
        const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    };
    Block* block_ = nullptr;
    void release() noexcept;
};

inline std::string_view SharedText::view() const {
    return block_ ? std::string_view(block_->data(), block_->size) : std::string_view();
}

class CellValue {
public:
    enum class Kind : uint8_t { Empty, Integer, Real, Text, DateTime };

    CellValue() noexcept : i_(0) {}
    static CellValue integer(int64_t v) {
        CellValue c;
        c.kind_ = Kind::Integer;
        c.i_ = v;
        return c;
    }
    static CellValue real(double v) {
        CellValue c;
        c.kind_ = Kind::Real;
        c.d_ = v;
        return c;
    }
    static CellValue text(std::string_view v);
    static CellValue text(const SharedText& v);
    static CellValue date_time(DateTime v) {
        CellValue c;
        c.kind_ = Kind::DateTime;
        c.i_ = v.micros;
        return c;
    }

    // Copies, moves and destruction are inline for the numbers that most cells hold.
    CellValue(const CellValue& other) : kind_(other.kind_) {
        if (kind_ == Kind::Text)
            new (&t_) SharedText(other.t_);
        else
            i_ = other.i_;
    }
    CellValue& operator=(const CellValue& other) {
        if (kind_ != Kind::Text && other.kind_ != Kind::Text) {
            kind_ = other.kind_;
            i_ = other.i_;
            return *this;
        }
        return assign_text_case(other);
    }
    CellValue(CellValue&& other) noexcept : kind_(other.kind_) { take_payload(other); }
    CellValue& operator=(CellValue&& other) noexcept {
        if (this == &other) return *this;
        if (kind_ == Kind::Text) t_.~SharedText();
        kind_ = other.kind_;
        take_payload(other);
        return *this;
    }
    ~CellValue() {
        if (kind_ == Kind::Text) t_.~SharedText();
    }

    Kind kind() const { return kind_; }
    bool is_empty() const { return kind_ == Kind::Empty; }
    bool is_integer() const { return kind_ == Kind::Integer; }
    bool is_real() const { return kind_ == Kind::Real; }
    bool is_number() const { return kind_ == Kind::Integer || kind_ == Kind::Real; }
    bool is_text() const { return kind_ == Kind::Text; }
    bool is_date_time() const { return kind_ == Kind::DateTime; }

    int64_t as_integer() const { return i_; }                                      // integer cells only
    double as_real() const { return d_; }                                          // real cells only
    double as_double() const { return kind_ == Kind::Integer ? double(i_) : d_; }  // numbers
    // Text cells only.
    std::string_view as_text() const { return kind_ == Kind::Text ? t_.view() : std::string_view(); }
    // A text whose characters other cells hold too.
    bool is_shared_text() const { return kind_ == Kind::Text && t_.is_shared(); }
    DateTime as_date_time() const { return {i_}; }  // date-time cells only

private:
    CellValue& assign_text_case(const CellValue& other);
    // Moves the payload of `other`, whose kind this cell already has; `other` is left empty.
    void take_payload(CellValue& other) noexcept {
        if (kind_ == Kind::Text) {
            new (&t_) SharedText(std::move(other.t_));
            other.t_.~SharedText();
            other.kind_ = Kind::Empty;
        } else {
            i_ = other.i_;
        }
    }

    Kind kind_ = Kind::Empty;
    union {
        int64_t i_;
        double d_;
        SharedText t_;
    };
};

// The one rule by which a value becomes text.
std::string text_form(const CellValue& v);
std::string real_text_form(double v);

// Equality of the table operations: 5 equals 5.0, a number never equals a text,
// empty equals empty (callers that must not match empty test for it first).
// Inline for the cells of one kind that grouping compares most; copies of a text share its
// characters, which then need no comparing.
bool values_equal_otherwise(const CellValue& a, const CellValue& b);  // the cases left below
inline bool values_equal(const CellValue& a, const CellValue& b) {
    if (a.kind() == b.kind()) {
        switch (a.kind()) {
            case CellValue::Kind::Empty:
                return true;
            case CellValue::Kind::Integer:
                return a.as_integer() == b.as_integer();
            case CellValue::Kind::Text: {
                const std::string_view x = a.as_text(), y = b.as_text();
                return x.size() == y.size() && (x.data() == y.data() || x == y);
            }
            default:
                break;
        }
    }
    return values_equal_otherwise(a, b);
}
// Ascending order: numbers by value, then texts by code point; date-times in time order.
// Returns <0, 0 or >0.
int compare_values(const CellValue& a, const CellValue& b);
// A hash consistent with values_equal (5 and 5.0 hash alike).
size_t hash_value(const CellValue& v);
// A hash with its bits mixed, so that the low bits that pick a slot of an open table vary
// (hash_value keeps integers as they are).
inline size_t mixed_hash(size_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// The same kind and the same value bit for bit (0.0 and -0.0 stay apart), texts by their
// characters: two cells that certainly read and are written alike. Inline: the held journal
// compares each row's cells with the row above's by it.
inline bool identical_cells(const CellValue& a, const CellValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case CellValue::Kind::Empty:
            return true;
        case CellValue::Kind::Integer:
            return a.as_integer() == b.as_integer();
        case CellValue::Kind::Real:
            return std::bit_cast<uint64_t>(a.as_real()) == std::bit_cast<uint64_t>(b.as_real());
        case CellValue::Kind::DateTime:
            return a.as_date_time() == b.as_date_time();
        case CellValue::Kind::Text: {
            const std::string_view x = a.as_text(), y = b.as_text();
            return x.size() == y.size() && (x.data() == y.data() || x == y);
        }
    }
    return false;
}

struct CellValueHash {
    size_t operator()(const CellValue& v) const { return hash_value(v); }
};
struct CellValueEqual {
    bool operator()(const CellValue& a, const CellValue& b) const { return values_equal(a, b); }
};

}  // namespace tallyport
