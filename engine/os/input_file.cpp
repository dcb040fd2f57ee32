/*
 * Opens an input as an owned FILE and wraps it in a buffered stream whose failures carry the
 * file's name. Every opening passes through open_input_file, which asks two injectable test faults
 * first and then the system's own way of opening. The stream's buffer takes its bytes through one
 * function, which throws what read_failure makes of the C library's error state. The two faults
 * share one mutex, and the positions of the FILE and the buffer must be kept in step on every
 * seek.
 */
#include "engine/os/input_file.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <streambuf>
#include <string>
#include <system_error>

#include "engine/os/shown_path.h"

namespace tallyport {

namespace fs = std::filesystem;

namespace {

std::mutex fault_mutex;
InputOpenFault injected_fault;
InputOpenFault injected_read_fault;

// Copies the function under the lock and calls it after letting go, so a fault function that
// itself sets a fault cannot deadlock on this mutex. An empty function counts as no fault.
bool faulted(const InputOpenFault& which, const fs::path& path) {
    InputOpenFault fault;
    {
        std::lock_guard<std::mutex> lock(fault_mutex);
        fault = which;
    }
    return fault && fault(path);
}

bool held_by_fault(const fs::path& path) { return faulted(injected_fault, path); }
bool locked_by_fault(const fs::path& path) { return faulted(injected_read_fault, path); }

// Serves both a refused opening and a read stopped by a lock, so the user sees the same advice for
// either. It only builds the error; the caller throws it.
UnreadableInput held_without_sharing(const fs::path& path) {
    return UnreadableInput("The file \"" + shown_path(path) +
                           "\" is open in another program that does not let others read it; close it "
                           "there and try again.");
}

// The system's own words end with a full stop (and on Windows a line break) of their own.
std::string reason_text(std::string message) {
    // Strips the whole tail, so "Access is denied.\r\n" becomes "Access is denied" and cannot_be
    // adds the single full stop that ends its sentence.
    while (!message.empty() && (message.back() == '.' || message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' '))
        message.pop_back();
    return message;
}

UnreadableInput cannot_be(const char* what, const fs::path& path, const std::string& reason) {
    return UnreadableInput("The file \"" + shown_path(path) + "\" cannot be " + what + ": " +
                           reason_text(reason) + ".");
}

#ifdef _WIN32
// The first code comes from opening a file held without sharing, the second from reading a region
// that is locked.
bool refused_by_sharing(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Ownership moves from the handle to the descriptor to the FILE, and closing the last one closes
// what lies beneath. Each failure branch therefore closes only the outermost owner reached so far.
std::FILE* open_sharing_everything(const fs::path& path) {
    HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Taken before anything else is called, since another system call may replace the thread's
        // last error.
        const DWORD error = ::GetLastError();
        if (refused_by_sharing(error)) throw held_without_sharing(path);
        throw cannot_be("opened", path, std::system_category().message(int(error)));
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        throw cannot_be("opened", path, std::generic_category().message(errno));
    }
    std::FILE* file = ::_fdopen(fd, "rb");
    if (!file) {
        // Kept aside because _close may overwrite errno before the message is built.
        const int error = errno;
        ::_close(fd);
        throw cannot_be("opened", path, std::generic_category().message(error));
    }
    return file;
}

// A region another program locked fails the read itself; the C library keeps the system's code.
bool last_read_refused_by_sharing() { return refused_by_sharing(DWORD(_doserrno)); }

// Tests: the file opened for writing only, so that it seeks as usual and every read fails.
std::FILE* open_with_failing_reads(const fs::path& path) {
    HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw cannot_be("opened", path, std::system_category().message(int(::GetLastError())));
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, "rb");
    if (!file) {
        if (fd < 0)
            ::CloseHandle(handle);
        else
            ::_close(fd);
        throw cannot_be("opened", path, "no test stream");
    }
    return file;
}
#else
std::FILE* open_sharing_everything(const fs::path& path) {
    // POSIX systems know no sharing modes: only access and the disk stand in the way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // No descriptor exists yet here, so there is nothing to close; after this line each failure
    // has to close fd.
    if (fd < 0) throw cannot_be("opened", path, std::generic_category().message(errno));
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw cannot_be("opened", path, std::generic_category().message(error));
    }
    return file;
}

// There is no separate sharing code to consult here, so read_failure decides by the injected fault
// and errno alone.
bool last_read_refused_by_sharing() { return false; }

// Tests: the file behind a stream that seeks as usual and fails every read.
std::FILE* open_with_failing_reads(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw cannot_be("opened", path, std::generic_category().message(errno));
    // The descriptor itself, cast to a pointer, is the cookie, so nothing has to be allocated or
    // freed for it. Returning -1 from read makes fread deliver 0 bytes with the error flag set,
    // which is what read_some looks for.
    cookie_io_functions_t calls{};
    calls.read = [](void*, char*, size_t) -> ssize_t {
        errno = EACCES;
        return -1;
    };
    // Hands the new position back through `offset`, as fopencookie requires.
    calls.seek = [](void* cookie, off64_t* offset, int origin) {
        const off64_t at = ::lseek64(int(reinterpret_cast<intptr_t>(cookie)), *offset, origin);
        if (at < 0) return -1;
        *offset = at;
        return 0;
    };
    calls.close = [](void* cookie) { return ::close(int(reinterpret_cast<intptr_t>(cookie))); };
    std::FILE* file = ::fopencookie(reinterpret_cast<void*>(intptr_t(fd)), "rb", calls);
    if (!file) {
        ::close(fd);
        throw cannot_be("opened", path, "no test stream");
    }
    return file;
}
#endif

}  // namespace

// The opening fault is asked first, so it wins when both faults name the path. Only a path that
// neither claims is opened the ordinary way.
InputFile open_input_file(const fs::path& path) {
    if (held_by_fault(path)) throw held_without_sharing(path);
    if (locked_by_fault(path)) return InputFile(open_with_failing_reads(path));
    return InputFile(open_sharing_everything(path));
}

// Call this straight after the failed read: the reason is taken from errno, or _doserrno on
// Windows, which later library calls may overwrite. An injected read fault gives the sharing
// sentence whatever errno holds.
UnreadableInput read_failure(const fs::path& path) {
    if (last_read_refused_by_sharing() || locked_by_fault(path)) return held_without_sharing(path);
    return cannot_be("read", path, std::generic_category().message(errno));
}

bool seek_file(std::FILE* file, int64_t offset, int origin) {
#ifdef _WIN32
    return ::_fseeki64(file, offset, origin) == 0;
#else
    return ::fseeko(file, off_t(offset), origin) == 0;
#endif
}

// Gives -1 when the position cannot be told; seekoff checks for that before it subtracts the
// unread bytes.
int64_t tell_file(std::FILE* file) {
#ifdef _WIN32
    return ::_ftelli64(file);
#else
    return int64_t(::ftello(file));
#endif
}

// Replaced under the mutex that faulted copies under, so another thread gets either the former
// function or the new one whole. A copy already taken may still run after this returns.
void set_input_open_fault_for_testing(InputOpenFault fault) {
    std::lock_guard<std::mutex> lock(fault_mutex);
    injected_fault = std::move(fault);
}

void set_input_read_fault_for_testing(InputOpenFault fault) {
    std::lock_guard<std::mutex> lock(fault_mutex);
    injected_read_fault = std::move(fault);
}

// Reads the file in large pieces; a piece the caller asks for whole bypasses the buffer.
class InputStream::Buffer : public std::streambuf {
public:
    // Throws when the file cannot be opened, so a Buffer always has a FILE. The three equal
    // pointers mark the 65536-byte buffer as empty, and the first read then has to fetch.
    Buffer(const fs::path& path) : path_(path), file_(open_input_file(path)), bytes_(1 << 16) {
        setg(bytes_.data(), bytes_.data(), bytes_.data());
    }

protected:
    // Refills only when nothing is left unread, and returns the next byte without consuming it.
    // to_int_type keeps a byte 0xFF as 255, distinct from the end-of-file value. At the end the
    // buffer is left empty.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const size_t got = read_some(bytes_.data(), bytes_.size());
        setg(bytes_.data(), bytes_.data(), bytes_.data() + got);
        return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }

    // Buffered bytes go first, to keep the order of the file. With 1000 buffered and 100000 asked
    // for, 1000 are copied and the other 99000, being at least 65536, are read straight into
    // `out`. A smaller rest goes through underflow. A count below the one asked for means the file
    // ended.
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        std::streamsize done = 0;
        while (done < count) {
            const std::streamsize buffered = egptr() - gptr();
            if (buffered > 0) {
                const std::streamsize n = std::min(buffered, count - done);
                traits_type::copy(out + done, gptr(), size_t(n));
                gbump(int(n));
                done += n;
            } else if (count - done >= std::streamsize(bytes_.size())) {
                const size_t got = read_some(out + done, size_t(count - done));
                if (got == 0) break;
                done += std::streamsize(got);
            } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
                break;
            }
        }
        return done;
    }

    // The FILE stands at the end of what was buffered, ahead of the reader by `unread` bytes. At
    // 65536 with 100 unread, the position told is 65436, and a move of +10 becomes -90 for the
    // FILE. Asking for the position alone keeps the buffer.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const off_type unread = egptr() - gptr();
        if (dir == std::ios_base::cur && offset == 0) {
            const int64_t at = tell_file(file_.get());
            return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at) - unread);
        }
        if (dir == std::ios_base::cur) offset -= unread;
        const int origin = dir == std::ios_base::beg   ? SEEK_SET
                           : dir == std::ios_base::cur ? SEEK_CUR
                                                       : SEEK_END;
        // The buffered bytes belong to the old place and would be served as if from the new one.
        // This has to come after `unread` was measured.
        setg(bytes_.data(), bytes_.data(), bytes_.data());
        if (!seek_file(file_.get(), int64_t(offset), origin)) return pos_type(off_type(-1));
        return pos_type(off_type(tell_file(file_.get())));
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    // Thrown, so that the stream records it as bad and passes it on with the file's name.
    size_t read_some(char* out, size_t count) {
        // A short read is no error: bytes that did arrive are handed over, and only an empty
        // result with the error flag set throws.
        const size_t got = std::fread(out, 1, count, file_.get());
        if (got == 0 && std::ferror(file_.get())) throw read_failure(path_);
        return got;
    }

    // Declared ahead of file_, so the path is there for naming the file in any later error.
    fs::path path_;
    InputFile file_;
    std::vector<char> bytes_;
};

// The base is built before buffer_ exists, so it starts with no buffer and its bad bit set. rdbuf
// clears that state, and must therefore come before exceptions, which would throw at once on a bad
// stream.
InputStream::InputStream(const fs::path& path)
    : std::istream(nullptr), buffer_(std::make_unique<Buffer>(path)) {
    rdbuf(buffer_.get());
    // A failing read reaches the caller as its own error, naming the file.
    exceptions(std::ios::badbit);
}

// Defined here because unique_ptr needs the complete Buffer to delete it, and the header only
// declares that class.
InputStream::~InputStream() = default;

}  // namespace tallyport
