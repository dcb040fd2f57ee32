#include "tools/samples/replace_file.h"

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tallyport::samples {

void replace_file(const std::filesystem::path& target,
                  const std::function<void(const std::filesystem::path&)>& write) {
    namespace fs = std::filesystem;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(folder);
#ifdef _WIN32
    const int pid = ::_getpid();
#else
    const pid_t pid = ::getpid();
#endif
    // The extension stays last: libxlsxwriter and the readers go by it. Joined as paths, so that
    // no name goes through the narrow code page on Windows.
    fs::path name("~");
    name += target.stem();
    name += "." + std::to_string(pid);
    name += target.extension();
    const fs::path temp = folder / name;
    try {
        write(temp);
        fs::rename(temp, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

}  // namespace tallyport::samples
