/*
 * Makes the calls into the operating system's shell and holds the process-wide switches that
 * divert them. The replacement browser, the simulated failure and the ban on launches live in
 * function-local statics, without a lock. An address passes the checks on its form first, then
 * meets the failure switch, the replacement and the ban, in that order.
 */
#include "ui/platform/platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#ifdef _WIN32
#include <windows.h>
#include <QProcess>
#endif

namespace tallyport {
namespace {

std::function<void(const QUrl&)>& browser_override() {
    static std::function<void(const QUrl&)> browser;
    return browser;
}

bool& launches_forbidden() {
    static bool forbidden = false;
    return forbidden;
}

}  // namespace

void set_process_dpi_aware() {
#ifdef _WIN32
    // Looked up at run time: Windows versions before 8.1 lack the call. A process whose
    // manifest has declared its awareness is refused (E_ACCESSDENIED) and keeps the manifest's.
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using SetAwareness = HRESULT(WINAPI*)(int);
        if (auto set_awareness = reinterpret_cast<SetAwareness>(
                reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
            set_awareness(1);  // system DPI awareness
        FreeLibrary(shcore);
    }
#endif
}

void choose_font_engine() {
#ifdef _WIN32
    // A variable that is set but empty counts as unset here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
#endif
}

QString documents_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void open_folder_in_explorer(const QString& folder) {
    if (shell_launches_forbidden()) return;
#ifdef _WIN32
    QProcess::startDetached("explorer", {QDir::toNativeSeparators(folder)});
#else
    (void)folder;
#endif
}

bool& browser_fails() {
    static bool fails = false;
    return fails;
}

bool open_in_browser(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Ignored text reports true, because false is kept for a browser that could not start.
    // "example.com" has no scheme and is read as a path, so its host is empty and it stops here.
    if (!url.isValid() || url.host().isEmpty()) return true;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") return true;
    if (browser_fails()) return false;
    if (browser_override()) {
        browser_override()(url);
        return true;
    }
    // With launches forbidden the short circuit gives true without reaching openUrl, so a dropped
    // opening does not count as a failure.
    return shell_launches_forbidden() || QDesktopServices::openUrl(url);
}

void set_browser_failing_for_testing(bool fails) { browser_fails() = fails; }

void set_browser_for_testing(std::function<void(const QUrl&)> browser) {
    browser_override() = std::move(browser);
}

void forbid_shell_launches_for_testing() { launches_forbidden() = true; }

bool shell_launches_forbidden() { return launches_forbidden(); }

}  // namespace tallyport
