/*
 * Sends a folder to an installed replacement if there is one, and otherwise to Explorer on Windows
 * or to the desktop's URL opener elsewhere.
 */
#include "ui/platform/folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

#include "ui/path_text.h"
#include "ui/platform/platform.h"

namespace tallyport {
namespace {

std::function<void(const std::filesystem::path&)>& opener_override() {
    static std::function<void(const std::filesystem::path&)> opener;
    return opener;
}

}  // namespace

void open_folder_in_file_manager(const std::filesystem::path& folder) {
    // The replacement is tested before the ban on shell launches, so a test that forbids launches
    // still receives the folder here.
    if (const auto& opener = opener_override()) {
        opener(folder);
        return;
    }
#ifdef _WIN32
    open_folder_in_explorer(qt_text_of_path(folder));
#else
    // No Explorer here: the desktop's own opener shows the folder.
    if (shell_launches_forbidden()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(qt_text_of_path(folder)));
#endif
}

void set_folder_opener_for_testing(std::function<void(const std::filesystem::path&)> opener) {
    opener_override() = std::move(opener);
}

}  // namespace tallyport
