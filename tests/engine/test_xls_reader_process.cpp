// The .xls library runs in tallyport-read-xls, a process of its own: whatever that process does
// (crash, garbage, sizes that lie, a missing program), the reader ends in an Error naming the
// file, leaves no child behind, and works from several threads at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "engine/os/child_process.h"
#include "engine/os/utf8_path.h"
#include "engine/table/data_table.h"
#include "engine/table/error.h"
#include "engine/xls/read_xls.h"
#include "engine/xlsx/read_workbook.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;
using fixture::ScratchFolder;

const fs::path kFixture =
    fs::path(TALLYPORT_SOURCE_DIR) / "tests" / "engine" / "fixtures" / "numbers_texts_dates.xls";
// Both paths come from macros set by the build, so the tests do not depend on the folder they are
// started in.
const fs::path kReader = fs::path(TALLYPORT_BINARY_DIR) / "bin" / "tallyport-read-xls";

// Points the reader at another program for the life of the guard.
struct ReaderProgram {
    explicit ReaderProgram(const fs::path& program) { set_xls_reader_program(program); }
    // Sets the empty path, not the program that was set before, so once a nested guard ends the
    // outer guard's program is no longer in force.
    ~ReaderProgram() { set_xls_reader_program({}); }
};

// A read that succeeds gives a marker text instead of an empty string, so a caller's search for
// the expected message fails and prints what happened. Only Error is caught; another exception
// type escapes and fails the test.
std::string message_of(const fs::path& path) {
    try {
        read_workbook(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "<read without an error>";
}

// The column names become the first row of the result, so one comparison covers names and cells
// alike.
std::vector<std::vector<std::string>> texts_of(const DataTable& t) {
    std::vector<std::vector<std::string>> out{t.columns()};
    for (size_t r = 0; r < t.row_count(); ++r) {
        out.emplace_back();
        for (size_t c = 0; c < t.column_count(); ++c) out.back().push_back(text_form(t.at(r, c)));
    }
    return out;
}

// With WNOHANG, waitpid gives 0 while a child still runs and a process number for one that ended
// unreaped; only -1 with ECHILD means no child exists. Call it when no read is under way, or that
// read's own child counts.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Lowest byte first, each char() keeping eight bits: 258 gives the bytes 2, 1, 0, 0. The braces
// build the string from four chars, so zero bytes stay in it.
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
const std::string kStart = std::string("TPXL") + char(1);
// The zero byte is appended as a char, since a zero inside a plain literal would end the string
// there.
const std::string kEndOk = std::string("E") + char(0) + le32(0);

// A stand-in for the reading program that writes these bytes and then ends as `then` says.
fs::path stand_in(const ScratchFolder& folder, const std::string& name, const std::string& bytes,
                  const std::string& then) {
    // The bytes go into a file of their own that the script prints with cat, because NULs and
    // other raw bytes cannot stand in shell text.
    fixture::write_text(folder / (name + ".out"), bytes);
    const fs::path script = folder / name;
    fixture::write_text(script,
                        "#!/bin/sh\ncat '" + (folder / (name + ".out")).string() + "'\n" + then + "\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(XlsReaderProcess, WhateverTheReadingProgramDoesEndsAsADamagedWorkbook) {
    ASSERT_TRUE(fs::exists(kReader)) << kReader;
    const ChildRun real = run_child_process(kReader, kFixture, 1 << 20, std::chrono::seconds(20));
    // Several cases below replay, cut or extend this output, so they mean nothing unless the real
    // run succeeded.
    ASSERT_TRUE(real.succeeded());
    ScratchFolder folder;

    // The real report, replayed, reads as the real program's: the stand-ins below are sound.
    {
        ReaderProgram replay(stand_in(folder, "replay", real.output, "exit 0"));
        EXPECT_EQ(texts_of(read_workbook(kFixture)), [] {
            ReaderProgram own(kReader);
            return texts_of(read_workbook(kFixture));
        }());
    }

    // The shared opening of a report for a sheet of one row and one column: 5 + 1 + 4 + 4 = 14
    // bytes.
    const std::string one_by_one = kStart + "D" + le32(1) + le32(1);
    struct Case {
        std::string name, bytes, then;
    };
    // "crashes" and "fails" send the complete real report, so only the way the process ends gives
    // them away. The others exit with 0 and are wrong in their bytes: one text claims 0xFFFFFF00
    // bytes but brings two, and one report puts row 1 before row 0.
    const std::vector<Case> cases{
        {"crashes", real.output, "kill -SEGV $$"},
        {"fails", real.output, "exit 3"},
        {"writes-other-things", "hello", "exit 0"},
        {"breaks-off", real.output.substr(0, real.output.size() - 3), "exit 0"},
        {"runs-on", real.output + "C", "exit 0"},
        {"text-longer-than-report",
         one_by_one + "C" + le32(0) + le32(0) + char(3) + le32(0xFFFFFF00) + "ab" + kEndOk, "exit 0"},
        {"cell-outside-sheet", one_by_one + "C" + le32(5) + le32(0) + char(1) + std::string(8, '\0') + kEndOk,
         "exit 0"},
        {"cells-out-of-order",
         kStart + "D" + le32(2) + le32(2) + "C" + le32(1) + le32(0) + char(1) + std::string(8, '\0') + "C" +
             le32(0) + le32(0) + char(1) + std::string(8, '\0') + kEndOk,
         "exit 0"},
        {"more-rows-than-the-format-holds", kStart + "D" + le32(0xFFFFFFFF) + le32(1) + kEndOk, "exit 0"},
        {"unknown-outcome", kStart + "E" + char(99) + le32(0), "exit 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderProgram program(stand_in(folder, c.name, c.bytes, c.then));
        const std::string message = message_of(kFixture);
        EXPECT_NE(
            message.find("The workbook \"" + path_to_utf8(kFixture) + "\" is damaged and cannot be read"),
            std::string::npos)
            << message;
    }
    // Checked after the whole loop, so a child left by any of the cases shows up here.
    EXPECT_TRUE(no_child_left());
}

TEST(XlsReaderProcess, AMissingReadingProgramIsNamed) {
    ScratchFolder folder;
    // The folder is new and nothing is written to it, so this path names no file.
    ReaderProgram missing(folder / "tallyport-read-xls");
    const std::string message = message_of(kFixture);
    EXPECT_NE(message.find(path_to_utf8(kFixture)), std::string::npos) << message;
    EXPECT_NE(message.find("tallyport-read-xls) is missing"), std::string::npos) << message;
}

TEST(XlsReaderProcess, SeveralThreadsReadAtOnce) {
    const auto expected = texts_of(read_workbook(kFixture));
    // Sized before the threads start and never grown, so each thread can hold a reference to its
    // own element and write there without a lock.
    std::vector<std::vector<std::vector<std::string>>> got(8);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&g] {
            for (int i = 0; i < 4; ++i) g = texts_of(read_workbook(kFixture));
        });
    // Joining comes first: the results may not be read while a thread writes them, and a read
    // still running would have a live child.
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, expected);
    EXPECT_TRUE(no_child_left());
}

}  // namespace
}  // namespace tallyport
