/*
 * Turns cell values into short date and ticket texts, whole numbers, and looked-up records or
 * accounts. Day counts pass through read_whole_number, and both date functions write their result
 * through sage_date. A value that is no date keeps its own text in format_date but gives an empty
 * text in add_days_to_date. Nothing is kept between calls.
 */
#include "engine/journal/conversions.h"

#include <algorithm>
#include <cmath>

#include "engine/journal/conversion_tables.h"
#include "engine/journal/lookup_index.h"
#include "engine/table/date_parse.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"

namespace tallyport {

namespace {

// Python-style date arithmetic ends at the years 1 and 9999; beyond them there is no date.
constexpr int64_t MAX_DAY_SHIFT = 3'700'000;

bool is_zero(const CellValue& v) {
    return (v.is_integer() && v.as_integer() == 0) || (v.is_real() && v.as_real() == 0.0);
}

// Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so a two-byte letter
// counts once.
size_t code_point_count(std::string_view utf8) {
    return size_t(std::count_if(utf8.begin(), utf8.end(),
                                [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The last three characters of a number's text form.
std::string abbrev(int64_t number) {
    std::string text = std::to_string(number);
    return text.size() <= 3 ? text : text.substr(text.size() - 3);
}

std::string wide_to_string(__int128 value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest __int128 has no positive counterpart in the signed
    // type.
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : value;
    std::string digits;
    while (magnitude) {
        digits.push_back(char('0' + int(magnitude % 10)));
        magnitude /= 10;
    }
    if (negative) digits.push_back('-');
    return {digits.rbegin(), digits.rend()};
}

}  // namespace

std::string sage_date(DateTime date) {
    const auto f = date.fields();
    // The remainder of a negative year is negative; adding 100 brings it into 0 to 99. 2005 gives
    // 5, padded below to 05.
    const int yy = ((f.year % 100) + 100) % 100;
    std::string text = std::to_string(f.month) + "/" + std::to_string(f.day) + "/";
    if (yy < 10) text += '0';
    return text + std::to_string(yy);
}

std::string format_date(const CellValue& value) {
    if (value.is_empty()) return {};
    if (auto date = to_date_time(value)) return sage_date(*date);
    return text_form(value);
}

std::string add_days_to_date(const CellValue& date, const CellValue& days) {
    // A numeric zero gives an empty text, not the date itself.
    if (date.is_empty() || is_zero(days)) return {};
    const auto whole_days = read_whole_number(days);
    // Checked before plus_days, which thus gets a bounded shift. The years 1 to 9999 span about
    // 3.65 million days, so the limit rejects no shift that could stay within them.
    if (!whole_days || *whole_days > MAX_DAY_SHIFT || *whole_days < -MAX_DAY_SHIFT) return {};
    const auto start = to_date_time(date);
    if (!start) return {};
    const DateTime shifted = start->plus_days(*whole_days);
    const int year = shifted.fields().year;
    if (year < 1 || year > 9999) return {};
    return sage_date(shifted);
}

CellValue safe_val(const CellValue& value, const CellValue& fallback) {
    return value.is_empty() ? fallback : value;
}

std::string abbreviate_ticket_range(const CellValue& first, const CellValue& last) {
    const std::string a = text_form(first);
    const std::string b = text_form(last);
    size_t common = 0;
    const size_t shorter = std::min(a.size(), b.size());
    while (common < shorter && a[common] == b[common]) ++common;
    // Agreement is counted in whole characters: never split a multi-byte one.
    while (common > 0 && common < b.size() && (static_cast<unsigned char>(b[common]) & 0xC0) == 0x80)
        --common;
    // 12345 and 12352 share 123 and give 12345-52; equal forms leave nothing after the hyphen.
    return a + "-" + b.substr(common);
}

// Needs ascending numbers without repeats, since the ends give the range and neighbours the gaps.
// For 101, 102, 105 the count is 3 of 5 and the result is the order followed by "3 103,104".
std::string get_ticket_detail(const CellValue& order_id, const std::vector<int64_t>& ticket_nums) {
    const std::string order = text_form(order_id);
    if (ticket_nums.size() <= 1) return order;

    const int64_t first = ticket_nums.front();
    const int64_t last = ticket_nums.back();
    const size_t count = ticket_nums.size();
    // In 128 bits, as the distance between two int64_t values may not fit in 64.
    const __int128 expected_count = __int128(last) - __int128(first) + 1;
    const std::string counted = order + " " + std::to_string(count);
    if (__int128(count) == expected_count) return counted;
    const std::string count_form = counted + "/" + wide_to_string(expected_count);

    // The missing numbers lie in the gaps between neighbours; from six on only "six or more" matters.
    constexpr size_t ENOUGH_MISSING = 6;
    std::vector<int64_t> missing;
    for (size_t i = 1; i < count && missing.size() < ENOUGH_MISSING; ++i) {
        // Both loops stop at the sixth missing number, so a huge gap is not walked through.
        for (int64_t n = ticket_nums[i - 1] + 1; n < ticket_nums[i] && missing.size() < ENOUGH_MISSING; ++n)
            missing.push_back(n);
    }
    if (missing.size() >= ENOUGH_MISSING) return count_form;

    std::string listed = counted + " ";
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i) listed += ',';
        listed += abbrev(missing[i]);
    }
    constexpr size_t MAX_SHIP_TO_NAME = 40;
    // Only the list is measured; count_form is returned at whatever length it has.
    return code_point_count(listed) > MAX_SHIP_TO_NAME ? count_form : listed;
}

std::optional<int64_t> read_whole_number(const CellValue& value) {
    if (value.is_text()) {
        const auto number = parse_number_text(value.as_text());
        // A text whose number is not held as an integer gives no result; it is not rounded here.
        if (!number || !number->is_integer()) return std::nullopt;
        return number->as_integer();
    }
    if (value.is_number()) return to_whole_number(value);
    return std::nullopt;
}

RowRecord lookup_customer(const CellValue& name, const DataTable& customers) {
    if (name.is_empty()) return {};
    // The index is built for this one call and dropped after it.
    return CustomerIndex(customers).find(name);
}

RowRecord lookup_tax(const CellValue& city, const CellValue& state, const DataTable& tax_mapping) {
    if (city.is_empty() || state.is_empty()) return {};
    return TaxIndex(tax_mapping).find(city, state);
}

int64_t get_gl_account(const CellValue& product_id, const CellValue& location, const DataTable* items) {
    // Without an item table or a product ID, the location alone decides.
    if (!items || product_id.is_empty()) return plant_gl_account(location);
    return ItemIndex(*items).gl_account(product_id, location);
}

}  // namespace tallyport
