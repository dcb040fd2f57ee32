#pragma once
// A home folder of the test's own: HOME and LOCALAPPDATA point into a scratch folder, the
// resource folder too, and the clock is the real one again when the test ends.
#include <filesystem>
#include <optional>
#include <string>

#include "data/folders.h"
#include "data/local_clock.h"
#include "engine/os/utf8_path.h"
#include "support/environment.h"
#include "support/run_fixture.h"

namespace tallyport::fixture {

class TempHome {
public:
    TempHome() {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(resources() / "mapping");
        std::filesystem::create_directories(folder_ / "localappdata");
        remember("HOME");
        remember("LOCALAPPDATA");
        set_env("HOME", path_to_utf8(home()));
        set_env("LOCALAPPDATA", path_to_utf8(folder_ / "localappdata"));
        set_resource_root_for_testing(resources());
    }
    ~TempHome() {
        restore("HOME", saved_home_);
        restore("LOCALAPPDATA", saved_local_);
        set_resource_root_for_testing(std::nullopt);
        set_local_clock_for_testing({});
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::filesystem::path home() const { return folder_ / "home"; }
    std::filesystem::path resources() const { return folder_ / "resources"; }
    // Where the data folder lies on this system, whether or not it exists yet.
    std::filesystem::path data_dir() const {
#ifdef _WIN32
        return folder_ / "localappdata" / "Ledgerbeam";
#else
        return home() / ".ledgerbeam";
#endif
    }
    const std::filesystem::path& scratch() const { return folder_.path(); }

private:
    ScratchFolder folder_;
    std::optional<std::string> saved_home_, saved_local_;

    void remember(const char* name) {
        auto& slot = std::string(name) == "HOME" ? saved_home_ : saved_local_;
        slot = get_env(name);
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            set_env(name, *value);
        else
            unset_env(name);
    }
};

}  // namespace tallyport::fixture
