#include "engine/os/program_arguments.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

#include <string>
#include <vector>

namespace tallyport {
namespace {

struct QuotingCase {
    std::wstring arg;
    std::wstring written;
};

// The forms another program's C runtime must split back into the same argument: a folder with a
// blank, a trailing backslash inside quotes, quotes inside, and the empty argument.
const std::vector<QuotingCase> QUOTING_CASES = {
    {L"plain.xlsx", L"plain.xlsx"},
    {L"C:\\Zo\u00eb Exports\\Export.xlsx", L"\"C:\\Zo\u00eb Exports\\Export.xlsx\""},
    {L"C:\\My Folder\\", L"\"C:\\My Folder\\\\\""},
    {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
    {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
    {L"C:\\no\\blank\\", L"C:\\no\\blank\\"},
    {L"", L"\"\""},
    {L"tab\there", L"\"tab\there\""},
};

TEST(CommandLineArgumentTest, EachArgumentIsWrittenSoItIsReadBackWhole) {
    for (const QuotingCase& c : QUOTING_CASES) EXPECT_EQ(command_line_argument(c.arg), c.written);
}

#ifdef _WIN32
TEST(CommandLineArgumentTest, WindowsSplitsTheWrittenLineIntoTheSameArguments) {
    std::wstring line = L"program.exe";
    for (const QuotingCase& c : QUOTING_CASES) line += L" " + command_line_argument(c.arg);
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(size_t(count), QUOTING_CASES.size() + 1);
    for (size_t i = 0; i < QUOTING_CASES.size(); ++i)
        EXPECT_EQ(std::wstring(split[i + 1]), QUOTING_CASES[i].arg);
    ::LocalFree(split);
}
#endif

}  // namespace
}  // namespace tallyport
