/*
 * Makes the dated base name and the readable date range of a run, and finds the first file name in
 * a folder that nothing occupies. Names form a sequence of the plain base name followed by
 * counters from 2. A search starts at the beginning or just after a name known to be taken. The
 * answer holds only for the moment of the look; nothing is reserved.
 */
#include "engine/run/journal_name.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

namespace tallyport {
namespace {

constexpr std::array<const char*, 12> MONTH_NAMES = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};

// Leaves out the time of day, so two times on one date count as a single day.
bool same_day(const DateTime::Fields& a, const DateTime::Fields& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::string two_digits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string month_day(const DateTime::Fields& f) { return two_digits(f.month) + "-" + two_digits(f.day); }

std::string month_day_year(const DateTime::Fields& f) {
    // The second remainder keeps the result from 0 to 99 for negative years too: 2024 gives 24,
    // and -1 gives 99.
    return month_day(f) + "-" + two_digits(((f.year % 100) + 100) % 100);
}

std::string month_name_day(const DateTime::Fields& f) {
    // Months count from 1 and the array from 0.
    return std::string(MONTH_NAMES[static_cast<size_t>(f.month - 1)]) + " " + two_digits(f.day);
}

std::string month_name_day_year(const DateTime::Fields& f) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", f.year);
    return month_name_day(f) + ", " + year;
}

bool entry_exists(const std::filesystem::path& path) {
    std::error_code ec;
    // A dangling link or an entry we may not read still occupies the name.
    auto status = std::filesystem::symlink_status(path, ec);
    // Only a clear "not there" frees the name; any other error counts as occupied.
    if (ec) return ec != std::errc::no_such_file_or_directory;
    return status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

// 5 to 9 March 2024 gives "CMDtoSageBilling_03-05_to_03-09-24", and 5 March alone
// "CMDtoSageBilling_03-05-24". The year comes from the last day only, also when the range crosses
// a new year.
std::string journal_base_name(DateTime first, DateTime last) {
    const auto a = first.fields();
    const auto b = last.fields();
    if (same_day(a, b)) return "CMDtoSageBilling_" + month_day_year(a);
    return "CMDtoSageBilling_" + month_day(a) + "_to_" + month_day_year(b);
}

// The same rule in words: "March 05 to March 09, 2024", or "March 05, 2024" for one day.
std::string date_range_text(DateTime first, DateTime last) {
    const auto a = first.fields();
    const auto b = last.fields();
    if (same_day(a, b)) return month_name_day_year(a);
    return month_name_day(a) + " to " + month_name_day_year(b);
}

namespace {

// "{base}.csv" is the first name of the sequence, "{base}_v{counter}.csv" the later ones.
std::string journal_name(const std::string& base_name, long counter) {
    if (counter < 2) return base_name + ".csv";
    return base_name + "_v" + std::to_string(counter) + ".csv";
}

// The place of `name` in the sequence: 1 for "{base}.csv", the counter for "{base}_v{counter}.csv".
long place_in_sequence(const std::string& base_name, const std::string& name) {
    const std::string prefix = base_name + "_v";
    if (!name.starts_with(prefix) || !name.ends_with(".csv")) return 1;
    // The 4 is the length of ".csv"; what remains between prefix and ending should be the counter.
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    // Nine digits at most keep std::stol in range even where long has 32 bits. A name that does
    // not fit the pattern counts as the first of the sequence.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 1;
    return std::stol(digits);
}

std::string first_free_from(const std::filesystem::path& folder, const std::string& base_name, long counter) {
    std::string name = journal_name(base_name, counter);
    while (entry_exists(folder / name)) name = journal_name(base_name, ++counter);
    return name;
}

}  // namespace

std::string free_journal_name(const std::filesystem::path& folder, const std::string& base_name) {
    return first_free_from(folder, base_name, 1);
}

std::string free_journal_name_after(const std::filesystem::path& folder, const std::string& base_name,
                                    const std::string& taken) {
    // Goes on after the taken name even if a lower counter is free: "x_v3.csv" leads to 4, "x.csv"
    // to 2. The minimum of 2 keeps the search from returning to the plain name, as a taken
    // "x_v0.csv" would otherwise cause.
    return first_free_from(folder, base_name, std::max(2L, place_in_sequence(base_name, taken) + 1));
}

}  // namespace tallyport
