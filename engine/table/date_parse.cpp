// Reading a value as a date-time: ISO 8601 year-month-day and US month/day/year notations.
#include "engine/table/date_parse.h"

namespace tallyport {

namespace {

// `take` and `meridiem` move the position only on a match, but `number` keeps the digits it
// consumed even when it returns false, so the readers give up on the whole text after a failure.
class DateCursor {
public:
    explicit DateCursor(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    // The '\0' given at the end is neither a digit nor a blank, so the scanning loops stop there
    // without a bounds check of their own.
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    size_t skip_blanks() {
        const size_t start = pos_;
        while (peek() == ' ' || peek() == '\t') ++pos_;
        return pos_ - start;
    }
    // Between `min` and `max` digits; `count` tells how many there were.
    bool number(size_t min, size_t max, int& out, size_t* count = nullptr) {
        size_t n = 0;
        out = 0;
        // Digits past `max` stay unread and make the caller's next step fail: in 2024-123-05 the
        // month takes 12, and the expected '-' meets the 3.
        while (n < max && peek() >= '0' && peek() <= '9') {
            out = out * 10 + (text_[pos_++] - '0');
            ++n;
        }
        if (count) *count = n;
        return n >= min;
    }
    // Fraction digits as microseconds; digits beyond the sixth are cut off.
    bool fraction(int& micros) {
        micros = 0;
        size_t n = 0;
        while (peek() >= '0' && peek() <= '9') {
            if (n < 6) micros = micros * 10 + (text_[pos_] - '0');
            ++pos_;
            ++n;
        }
        // Scales a short fraction up to six digits: .5 is read as 5, and five steps of ten make it
        // 500000.
        for (size_t k = n; k < 6; ++k) micros *= 10;
        return n > 0;
    }
    // "AM" or "PM" in any case: 1 for PM, 0 for AM, -1 for neither.
    int meridiem() {
        if (text_.size() - pos_ < 2) return -1;
        // Setting bit 0x20 turns an ASCII capital into its small letter, so one comparison covers
        // both cases.
        const char a = char(text_[pos_] | 0x20), m = char(text_[pos_ + 1] | 0x20);
        if (m != 'm' || (a != 'a' && a != 'p')) return -1;
        pos_ += 2;
        return a == 'p' ? 1 : 0;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, micros = 0;
};

// H:MM[:SS[.fraction]], with AM/PM after it when `allow_meridiem`.
bool read_time(DateCursor& in, bool allow_meridiem, TimeOfDay& t) {
    if (!in.number(1, 2, t.hour) || !in.take(':') || !in.number(2, 2, t.minute)) return false;
    if (in.take(':')) {
        if (!in.number(2, 2, t.second)) return false;
        if (in.take('.') && !in.fraction(t.micros)) return false;
    }
    if (allow_meridiem) {
        in.skip_blanks();
        const int pm = in.meridiem();
        if (pm >= 0) {
            // A marker demands a 12-hour clock, so 0:30 AM and 14:30 PM are refused.
            if (t.hour < 1 || t.hour > 12) return false;
            // 12 counts as 0 before the PM half is added: 12 AM becomes 0, 12 PM becomes 12 and 2
            // PM becomes 14.
            t.hour = t.hour % 12 + (pm ? 12 : 0);
        }
    }
    return t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

std::optional<DateTime> finish(DateCursor& in, int year, int month, int day, const TimeOfDay& t) {
    in.skip_blanks();
    // Trailing blanks are accepted, but anything else left over refuses the whole text, even after
    // a valid date.
    if (!in.at_end()) return std::nullopt;
    return DateTime::from_fields(year, month, day, t.hour, t.minute, t.second, t.micros);
}

// 2024-03-05, 2024-03-05 14:30, 2024-03-05T14:30:00.5
std::optional<DateTime> read_iso(std::string_view text) {
    DateCursor in(text);
    int year, month, day;
    if (!in.number(4, 4, year) || !in.take('-') || !in.number(1, 2, month) || !in.take('-') ||
        !in.number(1, 2, day))
        return std::nullopt;
    TimeOfDay t;
    // A 'T' must be followed by a time, while blanks may simply trail the date; without a time,
    // `t` stays at midnight.
    if (in.take('T') || (in.skip_blanks() > 0 && !in.at_end())) {
        if (!read_time(in, false, t)) return std::nullopt;
    }
    return finish(in, year, month, day, t);
}

// 03/04/2024 (the fourth of March), 3/4/24, 03/04/2024 2:30 PM; day first only when the
// first number cannot be a month (13/04/2024).
std::optional<DateTime> read_month_day_year(std::string_view text) {
    DateCursor in(text);
    int first, second, year;
    size_t year_digits = 0;
    if (!in.number(1, 2, first) || !in.take('/') || !in.number(1, 2, second) || !in.take('/') ||
        !in.number(2, 4, year, &year_digits) || year_digits == 3)
        return std::nullopt;
    // 00 to 68 become 2000 to 2068, and 69 to 99 become 1969 to 1999.
    if (year_digits == 2) year += year < 69 ? 2000 : 1900;
    int month = first, day = second;
    if (first > 12 && second <= 12) std::swap(month, day);
    TimeOfDay t;
    if (in.skip_blanks() > 0 && !in.at_end()) {
        if (!read_time(in, true, t)) return std::nullopt;
    }
    return finish(in, year, month, day, t);
}

}  // namespace

std::optional<DateTime> to_date_time(const CellValue& value) {
    if (value.is_date_time()) return value.as_date_time();
    if (!value.is_text()) return std::nullopt;
    std::string_view text = value.as_text();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Each reader starts its own cursor at the front of the text, so a failed ISO attempt consumes
    // nothing.
    if (auto iso = read_iso(text)) return iso;
    return read_month_day_year(text);
}

}  // namespace tallyport
