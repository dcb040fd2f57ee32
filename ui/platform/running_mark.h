#pragma once
// The mark by which Tallyport's installer and uninstaller see that the program is running: they
// ask the user to close it before they replace or remove its files, which Windows will not do
// to a running program. On Windows a named mutex, held while the object lives; nothing elsewhere.

namespace tallyport {

class RunningMark {
public:
    // Takes the mark. A failure is ignored: the program runs all the same.
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

    // Whether any program of this user's session holds the mark now: the installer's question.
    static bool is_held();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#endif
};

}  // namespace tallyport
