#include "tools/samples/replace_file.h"

#include <stdexcept>
#include <unistd.h>

namespace tallyport::samples {

void replace_file(const std::filesystem::path& target,
                  const std::function<void(const std::filesystem::path&)>& write) {
    namespace fs = std::filesystem;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(folder);
    // The extension stays last: libxlsxwriter and the readers go by it.
    const fs::path temp = folder / (std::string("~").append(target.stem().string()) + "." + std::to_string(::getpid()) +
                                    target.extension().string());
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
