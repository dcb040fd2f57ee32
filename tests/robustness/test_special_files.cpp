// Inputs that are not regular files: a FIFO (opening it blocks until someone writes), a device
// that never ends, a folder and a socket. Every reader refuses them at once with a message.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include "engine/csv/read_csv.h"
#include "engine/run/file_summary.h"
#include "engine/run/transform_run.h"
#include "engine/xlsx/read_workbook.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

#ifndef _WIN32
class SpecialFiles : public ::testing::Test {
protected:
    ScratchFolder folder;
    fs::path fifo = folder / "export.xlsx";
    fs::path socket_path = folder / "list.CSV";
    fs::path subfolder = folder / "folder.xlsx";
    int socket_fd = -1;

    void SetUp() override {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        fs::create_directory(subfolder);
        socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socket_path.c_str());
        ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override { ::close(socket_fd); }

    // The special files, and a link to the FIFO (the check follows links).
    std::vector<std::pair<fs::path, std::string>> specials() {
        const fs::path link = folder / "link.xlsx";
        if (!fs::is_symlink(link)) fs::create_symlink(fifo, link);
        return {{fifo, "is not a regular file."},
                {link, "is not a regular file."},
                {"/dev/zero", "is not a regular file."},
                {socket_path, "is not a regular file."},
                {subfolder, "is a folder, not a file."}};
    }

    // The error `read` ends with, within ten seconds; a reader blocked on the FIFO is let go by
    // opening its other end, so that the test fails instead of hanging.
    std::string failure_of(const std::function<void()>& read) {
        auto pending = std::async(std::launch::async, [&]() -> std::string {
            try {
                read();
            } catch (const std::exception& e) {
                return e.what();
            }
            return "(no error)";
        });
        if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            pending.wait();
            return "(blocked)";
        }
        return pending.get();
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SpecialFiles, EveryReaderRefusesThemAtOnce) {
    for (const auto& special : specials()) {
        // Named, not bound: clang 14 (the lint's parser) cannot capture a structured binding.
        const fs::path& path = special.first;
        const std::string& message = special.second;
        SCOPED_TRACE(path.string());
        const std::vector<std::pair<const char*, std::function<void()>>> readers{
            {"workbook", [&] { read_workbook(path); }},
            {"strict list", [&] { read_csv_table(path, CsvRead::Strict); }},
            {"lenient list", [&] { read_csv_table(path, CsvRead::Lenient); }},
            {"import check", [&] { peek_csv_columns(path); }},
        };
        for (const auto& [reader, read] : readers) {
            const std::string error = failure_of(read);
            EXPECT_TRUE(contains(error, path.string() + "\" " + message) ||
                        contains(error, path.string() + " " + message))
                << reader << ": " << error;
        }
        // The drop zone's summary, shown as the user types a path.
        std::string summary;
        failure_of([&] { summary = get_file_summary(path); });
        EXPECT_TRUE(contains(summary, message)) << summary;
    }
}

TEST_F(SpecialFiles, ARunWithOneAsExportOrMappingFileFailsWithTheMessage) {
    const MappingSet mappings = write_mappings(folder.path());
    const fs::path export_file = folder / "billing.xlsx";
    write_sheet(export_file, export_sheet({ExportLine{}}));
    const std::vector<RunInputs> runs{
        {fifo, mappings.customers, mappings.tax, mappings.items, std::nullopt},
        {export_file, "/dev/zero", mappings.tax, mappings.items, std::nullopt},
        {export_file, mappings.customers, fifo, mappings.items, std::nullopt},
        {export_file, socket_path, mappings.tax, mappings.items, std::nullopt},
    };
    for (const RunInputs& inputs : runs) {
        RunOutcome outcome;
        failure_of([&] { outcome = run_transform(inputs, {}, {}); });
        EXPECT_FALSE(outcome.success);
        EXPECT_TRUE(contains(outcome.error_detail, "is not a regular file.")) << outcome.error_detail;
    }
}

#else
TEST(SpecialFiles, NeedPosixFifosDevicesAndSockets) {
    GTEST_SKIP() << "FIFOs, /dev/zero and Unix sockets are POSIX facilities";
}
#endif

}  // namespace
}  // namespace tallyport
