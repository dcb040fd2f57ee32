/*
 * Lets the zip library read through a FILE that this class opens itself. open() gives the FILE
 * away as the "name", open_given() hands it back as the stream, and the library passes it to the
 * other callbacks until close() ends it. functions_ carries a pointer to this object, which must
 * therefore outlive the open archive.
 */
#include "engine/xlsx/zip_file_access.h"

#include <cstdio>

namespace tallyport {
namespace {

std::FILE* as_file(voidpf stream) { return static_cast<std::FILE*>(stream); }

voidpf ZCALLBACK open_given(voidpf, const void* file, int) { return const_cast<void*>(file); }

// Access is for reading: a write reports that no byte was written.
uLong ZCALLBACK write_nothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tell(voidpf, voidpf stream) { return ZPOS64_T(tell_file(as_file(stream))); }

long ZCALLBACK seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    const int whence = origin == ZLIB_FILEFUNC_SEEK_SET   ? SEEK_SET
                       : origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR
                                                          : SEEK_END;
    return seek_file(as_file(stream), int64_t(offset), whence) ? 0 : -1;
}

int ZCALLBACK close(voidpf, voidpf stream) { return std::fclose(as_file(stream)); }

int ZCALLBACK error(voidpf, voidpf stream) { return std::ferror(as_file(stream)); }

}  // namespace

ZipFileAccess::ZipFileAccess(std::filesystem::path path) : path_(std::move(path)) {
    functions_.zopen64_file = open_given;
    functions_.zread_file = &ZipFileAccess::read;
    functions_.zwrite_file = write_nothing;
    functions_.ztell64_file = tell;
    functions_.zseek64_file = seek;
    functions_.zclose_file = close;
    functions_.zerror_file = error;
    functions_.opaque = this;
}

void* ZipFileAccess::open() { return open_input_file(path_).release(); }

unsigned long ZipFileAccess::read(void* access, void* file, void* buffer, unsigned long size) {
    auto& self = *static_cast<ZipFileAccess*>(access);
    // A short read is normal at the end of the file; only ferror() makes it a failure, and the
    // first one is kept.
    const size_t got = std::fread(buffer, 1, size, as_file(file));
    // Called from the zip library's C code: nothing may be thrown through it.
    if (got < size && std::ferror(as_file(file)) && !self.failure_) {
        try {
            // Qualified because the member function of the same name hides this one.
            self.failure_ = tallyport::read_failure(self.path_);
        } catch (...) {
        }
    }
    return uLong(got);
}

}  // namespace tallyport
