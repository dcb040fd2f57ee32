// Temporary journal files of runs killed while writing: the next run in the folder removes those
// whose process is gone, with the empty placeholder of the name each claimed, and nothing else.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "engine/os/atomic_file.h"
#include "engine/run/transform_run.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The number of a process that has ended.
long ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return long(child);
}

TEST(StaleTempFiles, TheOwnerIsReadFromTheNamesThatWritesGive) {
    ScratchFolder folder;
    AtomicFile file(folder / "CMDtoSageBilling_03-03-25.csv");
    EXPECT_EQ(temp_file_owner(file.temp_path().filename().string()), long(::getpid()));
    for (const char* name : {"CMDtoSageBilling_03-03-25.csv", ".CMDtoSageBilling_03-03-25.csv.tmp-",
                             ".CMDtoSageBilling_03-03-25.csv.tmp-12-x-1", ".a.tmp-12-34", "x.tmp-1-2-3"})
        EXPECT_FALSE(temp_file_owner(name).has_value()) << name;
}

TEST(StaleTempFiles, ARunRemovesThoseOfEndedRunsLeftAlone) {
    ScratchFolder folder;
    const MappingSet mappings = write_mappings(folder.path());
    const fs::path export_file = folder / "billing.xlsx";
    write_sheet(export_file, export_sheet({ExportLine{}}));

    const std::string dead = std::to_string(ended_process()), alive = std::to_string(::getpid());
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    struct Left {
        std::string name;
        bool quiet;  // nobody has written to it for long
        bool removed;
    };
    const std::vector<Left> left{
        {".CMDtoSageBilling_03-03-25.csv.tmp-" + dead + "-81723-0", true, true},
        {".CMDtoSageBilling_01-05_to_01-09-25_v2.csv.tmp-" + dead + "-1-3", true, true},
        // Still being written, perhaps by a run on another computer in a shared folder.
        {".CMDtoSageBilling_03-02-25.csv.tmp-" + dead + "-1-0", false, false},
        {".CMDtoSageBilling_03-01-25.csv.tmp-" + alive + "-1-0", true, false},
        // Not a journal's.
        {".settings.json.tmp-" + dead + "-1-0", true, false},
        {".CMDtoSageBilling_x.csv.tmp-" + dead, true, false},
    };
    // Runs that ended while holding a journal's name: the empty placeholder goes with the
    // temporary file that claimed it, and only with that one.
    const std::vector<Left> claims{
        {".CMDtoSageBilling_02-28-25.csv.claim.tmp-" + dead + "-1-0", true, true},
        {".CMDtoSageBilling_02-27-25.csv.claim.tmp-" + dead + "-1-0", true, true},
        {".CMDtoSageBilling_02-26-25.csv.tmp-" + dead + "-1-0", true, true},
    };
    struct Beside {
        std::string name;
        std::string bytes;
        bool removed;
    };
    const std::vector<Beside> beside{
        {"CMDtoSageBilling_02-28-25.csv", "", true},
        {"CMDtoSageBilling_02-27-25.csv", "a journal", false},  // placed after all
        {"CMDtoSageBilling_02-26-25.csv", "", false},           // another run's claim, still held
    };
    for (const std::vector<Left>* list : {&left, &claims}) {
        for (const Left& l : *list) {
            write_text(folder / l.name, "half a journal");
            if (l.quiet) fs::last_write_time(folder / l.name, long_ago);
        }
    }
    for (const Beside& b : beside) write_text(folder / b.name, b.bytes);
    RunInputs inputs{export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt};
    ASSERT_TRUE(run_transform(inputs, {}, {}).success);
    for (const std::vector<Left>* list : {&left, &claims})
        for (const Left& l : *list) EXPECT_EQ(fs::exists(folder / l.name), !l.removed) << l.name;
    for (const Beside& b : beside) EXPECT_EQ(fs::exists(folder / b.name), !b.removed) << b.name;
}

}  // namespace
}  // namespace tallyport
