/*
 * Gives cells their date times, shared texts, text form, equality, order and hash. A date time is
 * a signed count of microseconds from 1970-01-01, split into calendar fields only when asked.
 * Texts live in reference-counted blocks, so copying a cell copies no characters. Comparing and
 * hashing both treat a whole real as the integer it equals, so 5 and 5.0 are equal and hash alike;
 * a change to one must be made in the other.
 */
#include "engine/table/cell_value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace tallyport {

// ---- DateTime ------------------------------------------------------------------------------

namespace {

constexpr int64_t kMicrosPerDay = 86400LL * 1000000LL;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day falls at the year's end; January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 and February 11; (153 * month + 2) / 5 is the days before it, 31 for April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the days from 0000-03-01 to 1970-01-01. That last date gives era 4, yoe 369, doy
    // 306 and doe 135080, hence 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, through the same 400-year eras of 146097 days and years that
// begin in March.
void civil_from_days(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of doe before dividing by 365, so the last day of a leap year does
    // not spill into the next.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they were taken from.
    year = static_cast<int>(y + (month <= 2));
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

}  // namespace

std::optional<DateTime> DateTime::from_fields(int year, int month, int day, int hour, int minute, int second,
                                              int microsecond) {
    // The month is checked before days_in_month uses it as an index. A second of 60 is refused.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
        microsecond > 999999)
        return std::nullopt;
    const int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const int64_t micros_of_day = ((hour * 60LL + minute) * 60LL + second) * 1000000LL + microsecond;
    return DateTime{days * kMicrosPerDay + micros_of_day};
}

DateTime::Fields DateTime::fields() const {
    int64_t days = micros / kMicrosPerDay;
    int64_t rest = micros % kMicrosPerDay;
    // Division rounds towards zero, so times before 1970 leave a negative rest. For -1
    // microsecond, day 0 and rest -1 become day -1 and 23:59:59.999999.
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    Fields f{};
    civil_from_days(days, f.year, f.month, f.day);
    f.microsecond = static_cast<int>(rest % 1000000);
    int64_t secs = rest / 1000000;
    f.second = static_cast<int>(secs % 60);
    f.minute = static_cast<int>((secs / 60) % 60);
    f.hour = static_cast<int>(secs / 3600);
    return f;
}

// ---- SharedText ----------------------------------------------------------------------------

SharedText::SharedText(std::string_view text) {
    // Header and characters share one allocation, with no terminating zero. An empty text gets a
    // block too, but skips memcpy, as its view may hold a null pointer.
    void* memory = std::malloc(sizeof(Block) + text.size());
    if (!memory) throw std::bad_alloc();
    block_ = new (memory) Block{{1}, text.size()};
    if (!text.empty()) std::memcpy(block_->data(), text.data(), text.size());
}

SharedText::SharedText(const SharedText& other) noexcept : block_(other.block_) {
    // Relaxed order is enough: `other` holds a reference, so the block cannot go away meanwhile.
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    if (this != &other) {
        if (other.block_) other.block_->refs.fetch_add(1, std::memory_order_relaxed);
        release();
        block_ = other.block_;
    }
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) {
        // The reference moves over from `other`, so the new block's count does not change.
        release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

void SharedText::release() noexcept {
    // The last owner must see the other owners' use of the block finished before freeing it, hence
    // acquire and release. The block came from malloc and placement new, so it is destroyed and
    // freed in two steps.
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~Block();
        std::free(block_);
    }
    block_ = nullptr;
}

// ---- CellValue -----------------------------------------------------------------------------

CellValue CellValue::text(std::string_view v) {
    CellValue c;
    // The kind is set after the text is built: if the allocation throws, no cell is marked Text
    // without holding one.
    new (&c.t_) SharedText(v);
    c.kind_ = Kind::Text;
    return c;
}

CellValue CellValue::text(const SharedText& v) {
    CellValue c;
    // Shares the block of `v` instead of copying its characters.
    new (&c.t_) SharedText(v);
    c.kind_ = Kind::Text;
    return c;
}

CellValue& CellValue::assign_text_case(const CellValue& other) {
    if (this == &other) return *this;
    if (kind_ == Kind::Text && other.kind_ == Kind::Text) {
        t_ = other.t_;
        return *this;
    }
    // The old text is destroyed before its place is reused, and a new one is constructed rather
    // than assigned, since no live text stands there. Kinds other than Text are carried over by i_
    // alone.
    if (kind_ == Kind::Text) t_.~SharedText();
    kind_ = other.kind_;
    if (kind_ == Kind::Text)
        new (&t_) SharedText(other.t_);
    else
        i_ = other.i_;
    return *this;
}

// ---- text form -----------------------------------------------------------------------------

std::string real_text_form(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Shortest round-trip digits, then laid out as positional or exponent form.
    char buf[64];
    // 1234.5 comes out as "1.2345e+03", which leaves the digits "12345" and the exponent 3 for the
    // layout below.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    const size_t e_pos = sci.find('e');
    std::string digits = sci.substr(0, e_pos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(sci.c_str() + e_pos + 1);

    std::string out = negative ? "-" : "";
    // From 0.0001 up to below 1e16 the number is written out; 0.00001 becomes "1e-05". Negative
    // zero keeps its sign: "-0.0".
    if (v == 0.0 || (exponent >= -4 && exponent < 16)) {
        if (exponent < 0) {
            out += "0.";
            // 0.05 has exponent -2, so one zero goes between the point and the 5.
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const size_t int_len = static_cast<size_t>(exponent) + 1;
            // 1500 has the digits "15" and four integer places, so it is padded to "1500"; the
            // ".0" marks it as a real.
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, int_len);
                out += '.';
                out += digits.substr(int_len);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char exp_buf[16];
        // The exponent has a sign and at least two digits: "1e+16", "1.5e-07".
        std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp_buf;
    }
    return out;
}

std::string text_form(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Empty:
            return {};
        case CellValue::Kind::Integer:
            return std::to_string(v.as_integer());
        case CellValue::Kind::Real:
            return real_text_form(v.as_real());
        case CellValue::Kind::Text:
            return std::string(v.as_text());
        case CellValue::Kind::DateTime: {
            const auto f = v.as_date_time().fields();
            char buf[48];
            // A fraction is shown only when there is one, and then with six digits: 1500
            // microseconds give ".001500".
            if (f.microsecond)
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d", f.year, f.month, f.day,
                              f.hour, f.minute, f.second, f.microsecond);
            else
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day,
                              f.hour, f.minute, f.second);
            return buf;
        }
    }
    return {};
}

// ---- equality, order, hash -----------------------------------------------------------------

namespace {

// The real as an exact int64 when it is whole and in range.
std::optional<int64_t> exact_integer(double d) {
    // Written as a negation so that NaN is refused too. The upper bound, 2^63, is itself excluded,
    // as int64 cannot hold it and the cast would be undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    if (std::trunc(d) != d) return std::nullopt;
    return static_cast<int64_t>(d);
}

// The order between kinds: numbers, date times, texts, then empty cells. Integers and reals share
// a rank, so that they are compared by value.
int rank(CellValue::Kind k) {
    switch (k) {
        case CellValue::Kind::Integer:
        case CellValue::Kind::Real:
            return 0;
        case CellValue::Kind::DateTime:
            return 1;
        case CellValue::Kind::Text:
            return 2;
        case CellValue::Kind::Empty:
            return 3;
    }
    return 3;
}

int compare_numbers(const CellValue& a, const CellValue& b) {
    if (a.is_integer() && b.is_integer())
        return a.as_integer() < b.as_integer() ? -1 : a.as_integer() > b.as_integer() ? 1 : 0;
    if (a.is_integer() || b.is_integer()) {
        // An integer against a real: exact when the real is whole.
        const bool a_int = a.is_integer();
        const int64_t i = a_int ? a.as_integer() : b.as_integer();
        const double d = a_int ? b.as_real() : a.as_real();
        int r;
        // Comparing as integers keeps what a double would round away: 9007199254740993 is greater
        // than 9007199254740992.0.
        if (auto e = exact_integer(d))
            r = i < *e ? -1 : i > *e ? 1 : 0;
        else {
            const long double li = static_cast<long double>(i);
            r = li < d ? -1 : li > d ? 1 : 0;
        }
        // `r` is the integer against the real; it is turned round when `a` is the real.
        return a_int ? r : -r;
    }
    const double x = a.as_real(), y = b.as_real();
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

bool values_equal_otherwise(const CellValue& a, const CellValue& b) {
    // Comes before the kind check, which would call 5 and 5.0 different. The text "5" does not
    // equal the number 5.
    if (a.is_number() && b.is_number()) return compare_numbers(a, b) == 0;
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case CellValue::Kind::Empty:
            return true;
        case CellValue::Kind::Text:
            return a.as_text() == b.as_text();
        case CellValue::Kind::DateTime:
            return a.as_date_time() == b.as_date_time();
        default:
            return false;
    }
}

int compare_values(const CellValue& a, const CellValue& b) {
    const int ra = rank(a.kind()), rb = rank(b.kind());
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 0:
            return compare_numbers(a, b);
        case 1: {
            const auto x = a.as_date_time().micros, y = b.as_date_time().micros;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case 2: {
            // UTF-8 byte order is code-point order.
            const int c = a.as_text().compare(b.as_text());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        default:
            return 0;
    }
}

size_t hash_value(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Empty:
            return 0x9e3779b97f4a7c15ULL;
        case CellValue::Kind::Integer:
            return std::hash<int64_t>{}(v.as_integer());
        case CellValue::Kind::Real:
            // A whole real must hash as its integer, because the two are equal; a hash table would
            // otherwise hold 5 and 5.0 as two values.
            if (auto e = exact_integer(v.as_real())) return std::hash<int64_t>{}(*e);
            return std::hash<double>{}(v.as_real());
        case CellValue::Kind::Text:
            return std::hash<std::string_view>{}(v.as_text()) ^ 0x5bd1e995ULL;
        case CellValue::Kind::DateTime:
            // The constant keeps a date time's hash apart from that of the integer with the same
            // count.
            return std::hash<int64_t>{}(v.as_date_time().micros) ^ 0x27d4eb2dULL;
    }
    return 0;
}

}  // namespace tallyport
