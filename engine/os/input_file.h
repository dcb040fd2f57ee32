#pragma once
// Inputs opened for reading so that another program holding them does not stop us. On Windows
// every kind of sharing is granted: Excel holds the workbook it edits open for reading and
// writing, and renames it when it saves. A holder that lets nobody read gets a sentence that
// says so, instead of a file called damaged.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <vector>

#include "engine/table/error.h"

namespace tallyport {

// The bytes of an input cannot be had at all (held by a program that shares no reading, no
// access, a failing disk), as opposed to bytes that do not make sense. A check never goes on
// as if such a file were merely empty or unusable.
class UnreadableInput : public Error {
public:
    using Error::Error;
};

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, CloseFile>;

// `path` opened for reading, as bytes. UnreadableInput when it cannot be: "The file "{shown}" is
// open in another program that does not let others read it; close it there and try again."
// when that is the reason, else "The file "{shown}" cannot be opened: {reason}."
InputFile open_input_file(const std::filesystem::path& path);
// The error of a read from an input file that failed: the sentence above when another program
// locked what was to be read, else "The file "{shown}" cannot be read: {reason}.".
UnreadableInput read_failure(const std::filesystem::path& path);

// 64-bit positions in a file on every system; false when the seek fails.
bool seek_file(std::FILE* file, int64_t offset, int origin);
int64_t tell_file(std::FILE* file);

// The same file as a stream, for the readers that seek and read by the piece. A read that
// fails sets the stream's bad bit.
class InputStream : public std::istream {
public:
    explicit InputStream(const std::filesystem::path& path);
    ~InputStream() override;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
};

// Tests: while the function says so for a path, opening it fails as if another program held it
// open without sharing reading. An empty function removes the fault.
using InputOpenFault = std::function<bool(const std::filesystem::path& path)>;
void set_input_open_fault_for_testing(InputOpenFault fault);
// Tests: while the function says so for a path, the file opens and seeks as usual but every read
// of it fails, as when another program has locked its bytes. An empty function removes the fault.
void set_input_read_fault_for_testing(InputOpenFault fault);

}  // namespace tallyport
