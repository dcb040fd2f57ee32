#pragma once
// Access to the parts of an .xlsx package (a zip file): part names are matched without
// regard to case or slash direction, and every part is inflated under a size cap.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallyport {

class ZipFileAccess;

// A workbook whose content cannot be read as it claims to be. The workbook reader turns it
// into an Error that names the file.
class DamagedWorkbook : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A workbook holding more than any real one does (a cell text longer than Excel allows, a
// sheet of values spread thinly over millions of empty cells): refused while it is read,
// before it can fill the memory.
class TooLargeWorkbook : public DamagedWorkbook {
public:
    using DamagedWorkbook::DamagedWorkbook;
};

// The refusal of a cell text longer than MAX_CELL_TEXT_CHARS.
TooLargeWorkbook cell_text_too_long();

// A zip file that is no workbook at all (a document of another kind).
class NotAWorkbook : public DamagedWorkbook {
public:
    NotAWorkbook() : DamagedWorkbook("it holds no workbook part") {}
};

// What the first bytes of a file say it is.
enum class FileSignature { Zip, OleContainer, Other };
FileSignature sniff_file_signature(const std::filesystem::path& path);  // Error when unreadable

// The canonical form of a part name: forward slashes, no leading slash, ASCII lower case.
std::string normalize_part_name(std::string_view name);
// Resolves a relationship target against the folder of its source part ("xl/workbook.xml"),
// percent-escapes decoded, "." and ".." segments applied; an absolute target stands alone.
std::string resolve_part_target(std::string_view source_part, std::string_view target);
// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationships_part_of(std::string_view part);

class XlsxPackage {
public:
    // Opens the zip file; DamagedWorkbook when it is not one, UnreadableInput when its bytes
    // cannot be had.
    explicit XlsxPackage(const std::filesystem::path& path);
    ~XlsxPackage();
    XlsxPackage(const XlsxPackage&) = delete;
    XlsxPackage& operator=(const XlsxPackage&) = delete;

    bool has_part(std::string_view name) const;
    // The whole inflated part; nothing when the package lacks it.
    std::optional<std::string> read_part(std::string_view name, uint64_t max_bytes);
    // Inflates the part piece by piece; null when the package lacks it. One part is open at
    // a time; the stream must end before the package does.
    class PartStream;
    std::unique_ptr<PartStream> open_part(std::string_view name, uint64_t max_bytes);

private:
    struct Entry {
        uint64_t pos_in_central_dir;
        uint64_t num_of_file;
    };
    std::filesystem::path path_;
    std::unique_ptr<ZipFileAccess> access_;  // outlives the zip handle
    void* zip_ = nullptr;
    std::unordered_map<std::string, Entry> entries_;
    void open_entry(std::string_view name, const Entry& entry, uint64_t max_bytes);
    void read_directory();
    // A DamagedWorkbook, unless the reason is that the file's bytes could not be read.
    [[noreturn]] void fail_damaged(const std::string& what) const;
};

class XlsxPackage::PartStream {
public:
    // The current part of `zip`; a deflated one opened raw, its bytes read from `file` (a handle
    // of its own on the package) where one is given, else through `zip`.
    PartStream(void* zip, std::string name, uint64_t max_bytes, const std::filesystem::path& file = {});
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;
    // Up to `capacity` inflated bytes; 0 at the end (after the checksum is verified, unless the
    // caller checks it itself).
    size_t read(char* buffer, size_t capacity);

    // For a caller that checksums the bytes on a thread of its own, off the inflating one:
    // read() then leaves the checksum out, and the caller gives its sum to verify_checksum once
    // read() has returned 0.
    void leave_checksum_to_caller() { checksum_by_caller_ = true; }
    uint64_t stated_size() const { return stated_size_; }
    void verify_checksum(uint32_t crc) const;

private:
    struct Inflation;  // the inflate state, for a deflated part
    void* zip_;
    std::string name_;
    uint64_t max_bytes_;
    uint64_t stated_size_ = 0;  // from the zip directory; the checksum is tested only at that size
    uint32_t stated_crc_ = 0;
    uint64_t total_ = 0;
    uint32_t crc_ = 0;
    bool open_ = true;
    bool checksum_by_caller_ = false;
    std::unique_ptr<Inflation> inflation_;

    size_t read_inflated(char* buffer, size_t capacity);
    void finish();
};

}  // namespace tallyport
