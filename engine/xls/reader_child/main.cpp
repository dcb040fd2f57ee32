// tallyport-read-xls FILE: reads the first sheet of an old-format .xls workbook with libfreexl
// and writes its cells to standard output (see xls_wire.h). The library is not safe on hostile
// files, so it runs only here, in a short-lived process of its own with tight limits: whatever
// a file does to it ends this process, never the program that asked.
#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/xls/reader_child/xls_wire.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>
#else
#include <sys/resource.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLYPORT_CHILD_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALLYPORT_CHILD_UNDER_ASAN 1
#endif

namespace {

using namespace tallyport::xls_wire;

void limit_this_process() {
#ifdef _WIN32
    // A job of its own caps its memory and processor time; it ends with the process.
    if (HANDLE job = CreateJobObjectW(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags =
            JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME;
        limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = 30LL * 10'000'000;  // 100 ns units
        limits.ProcessMemoryLimit = size_t(2) << 30;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job, GetCurrentProcess());
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);  // a crash shows no dialog
    _setmode(_fileno(stdout), _O_BINARY);
#else
    auto cap = [](int resource, rlim_t value) {
        struct rlimit limit {};
        if (getrlimit(resource, &limit) == 0 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > value)) {
            limit.rlim_cur = value;
            limit.rlim_max = value;
            setrlimit(resource, &limit);
        }
    };
    cap(RLIMIT_CPU, 30);  // seconds
    cap(RLIMIT_CORE, 0);  // a crash leaves no core file behind
#ifndef TALLYPORT_CHILD_UNDER_ASAN
    // AddressSanitizer reserves terabytes of address space up front: no address cap under it.
    cap(RLIMIT_AS, rlim_t(2) << 30);
#endif
#endif
}

#ifdef _WIN32
// The library opens its file by a narrow name, read in the ANSI code page, while the program
// that starts this one passes the path in full. A path that the code page cannot spell goes in
// its short (8.3) form, plain ASCII where the volume keeps short names; failing that, the
// runtime's own narrow argument, which then does not open.
std::string narrow_path(const char* runtime_argument) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return runtime_argument;
    const std::wstring path = count == 2 ? wide[1] : L"";
    LocalFree(wide);
    if (path.empty()) return runtime_argument;
    // Where the code page is UTF-8 every name fits, and the call refuses to report losses.
    const bool utf8 = GetACP() == CP_UTF8;
    auto in_code_page = [utf8](const std::wstring& w, std::string& out) {
        BOOL lossy = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr,
                                          utf8 ? nullptr : &lossy);
        if (n <= 0 || lossy) return false;
        out.resize(size_t(n));
        return WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr) == n;
    };
    std::string out;
    if (in_code_page(path, out)) return out;
    if (const DWORD need = GetShortPathNameW(path.c_str(), nullptr, 0); need > 0) {
        std::wstring short_form(need, L'\0');
        const DWORD n = GetShortPathNameW(path.c_str(), short_form.data(), need);
        if (n > 0 && n < need) {
            short_form.resize(n);
            if (in_code_page(short_form, out)) return out;
        }
    }
    return runtime_argument;
}
#endif

class Output {
public:
    explicit Output(std::FILE* out) : out_(out) {}
    void bytes(const void* data, size_t size) {
        if (ok_ && size && std::fwrite(data, 1, size, out_) != size) ok_ = false;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u32(uint32_t v) {
        const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void text(const char* s) {
        const size_t n = s ? std::strlen(s) : 0;
        u32(uint32_t(n));
        bytes(s, n);
    }
    bool finish() { return ok_ && std::fflush(out_) == 0; }

private:
    std::FILE* out_;
    bool ok_ = true;
};

Status status_of(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return Status::CannotOpen;
        case FREEXL_INSUFFICIENT_MEMORY:
            return Status::OutOfMemory;
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return Status::NotAWorkbook;
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET:
            return Status::Charset;
        default:
            return Status::Broken;
    }
}

void write_cell(Output& out, unsigned row, unsigned column, const FreeXL_CellValue& cell) {
    out.u8(kCellTag);
    out.u32(row);
    out.u32(column);
    switch (cell.type) {
        case FREEXL_CELL_INT:
            out.u8(uint8_t(CellKind::Integer));
            out.u64(uint64_t(int64_t(cell.value.int_value)));
            return;
        case FREEXL_CELL_DOUBLE: {
            out.u8(uint8_t(CellKind::Real));
            uint64_t bits = 0;
            std::memcpy(&bits, &cell.value.double_value, 8);
            out.u64(bits);
            return;
        }
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            out.u8(uint8_t(CellKind::Text));
            break;
        case FREEXL_CELL_DATE:
            out.u8(uint8_t(CellKind::Date));
            break;
        case FREEXL_CELL_DATETIME:
            out.u8(uint8_t(CellKind::DateTime));
            break;
        case FREEXL_CELL_TIME:
            out.u8(uint8_t(CellKind::Time));
            break;
        default:
            out.u8(uint8_t(CellKind::Other));
            return;
    }
    out.text(cell.value.text_value);
}

// The first sheet's cells, then the end record with the outcome.
Status read_first_sheet(const char* path, Output& out, int& detail) {
    const void* handle = nullptr;
    struct Closer {
        const void*& h;
        ~Closer() {
            if (h) freexl_close(h);
        }
    } closer{handle};

    const int opened = freexl_open(path, &handle);
    unsigned int info = 0;
    if (handle && freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return Status::PasswordProtected;
    if (opened != FREEXL_OK || !handle) {
        detail = opened;
        return opened == FREEXL_OK ? Status::Broken : status_of(opened);
    }
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return Status::NoWorksheet;
    if (int r = freexl_select_active_worksheet(handle, 0); r != FREEXL_OK) return detail = r, status_of(r);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (int r = freexl_worksheet_dimensions(handle, &rows, &columns); r != FREEXL_OK)
        return detail = r, status_of(r);

    out.u8(kDimensionsTag);
    out.u32(rows);
    out.u32(columns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned int c = 0; c < columns; ++c) {
            FreeXL_CellValue cell{};
            cell.type = FREEXL_CELL_NULL;
            if (int result = freexl_get_cell_value(handle, r, (unsigned short)c, &cell); result != FREEXL_OK)
                return detail = result, status_of(result);
            if (cell.type != FREEXL_CELL_NULL) write_cell(out, r, c, cell);
        }
    }
    return Status::Ok;
}

}  // namespace

int main(int argc, char** argv) {
    limit_this_process();
    if (argc != 2) {
        std::fputs("usage: tallyport-read-xls FILE\n", stderr);
        return 64;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    Output out(stdout);
    out.bytes(kMagic, sizeof kMagic);
    out.u8(kVersion);
    int detail = 0;
#ifdef _WIN32
    const Status status = read_first_sheet(narrow_path(argv[1]).c_str(), out, detail);
#else
    const Status status = read_first_sheet(argv[1], out, detail);
#endif
    out.u8(kEndTag);
    out.u8(uint8_t(status));
    out.u32(uint32_t(detail));
    return out.finish() ? 0 : 1;
}
