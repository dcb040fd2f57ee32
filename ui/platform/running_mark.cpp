#include "ui/platform/running_mark.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tallyport {

#ifdef _WIN32
namespace {
// Without a "Global\" prefix the name lives in the user's session, where the installer runs.
constexpr const wchar_t* MARK_NAME = L"" TALLYPORT_RUNNING_MARK;
}  // namespace
#endif

RunningMark::RunningMark() {
#ifdef _WIN32
    handle_ = CreateMutexW(nullptr, FALSE, MARK_NAME);
#endif
}

RunningMark::~RunningMark() {
#ifdef _WIN32
    if (handle_) CloseHandle(handle_);
#endif
}

bool RunningMark::is_held() {
#ifdef _WIN32
    HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, MARK_NAME);
    if (!mark) return false;
    CloseHandle(mark);
    return true;
#else
    return false;
#endif
}

}  // namespace tallyport
