/*
 * Reads the parts of a zip package by name; the zip library finds the entries and ISA-L inflates
 * the deflated ones. The constructor indexes the directory under normalized names. open_part looks
 * a name up there, moves the one shared zip handle to that entry and hands it to a PartStream,
 * whose read() yields pieces until 0, when finish() closes the entry and checks its sum and size.
 * As the handle has a single current entry, a stream must be finished or destroyed before the next
 * part is opened. read_part runs the same path to its end and collects the pieces.
 */
#include "engine/xlsx/package.h"

#include <isa-l/igzip_lib.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/os/input_file.h"
#include "engine/os/regular_file.h"
#include "engine/os/shown_path.h"
#include "engine/table/error.h"
#include "engine/xlsx/part_checksum.h"
#include "engine/xlsx/zip_file_access.h"

namespace tallyport {

namespace {

constexpr size_t kChunkSize = 256 * 1024;
constexpr size_t kDeflatedChunk = 256 * 1024;

std::string describe_part(std::string_view name) { return "part \"" + std::string(name) + "\""; }

}  // namespace

TooLargeWorkbook cell_text_too_long() {
    return TooLargeWorkbook("a cell holds a text of more than 32,767 characters, more than Excel allows");
}

FileSignature sniff_file_signature(const std::filesystem::path& path) {
    const std::string quoted = std::string(1, '"').append(shown_path(path)).append(1, '"');
    require_regular_file(path, quoted);
    InputStream in(path);
    std::array<unsigned char, 4> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A file shorter than four bytes is Other. PK followed by 3 starts an entry's header, and PK
    // followed by 5 the end record of an archive without entries, so an empty zip still counts as
    // Zip.
    if (in.gcount() == 4) {
        if (head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5)) return FileSignature::Zip;
        if (head == std::array<unsigned char, 4>{0xD0, 0xCF, 0x11, 0xE0}) return FileSignature::OleContainer;
    }
    return FileSignature::Other;
}

// The index and the lookups both go through here, which is what makes them match:
// "\XL\Workbook.xml" becomes "xl/workbook.xml". Bytes outside ASCII stay as they are.
std::string normalize_part_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c == '/' && out.empty()) continue;
        out.push_back(c);
    }
    return out;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape is decoded only when two hex digits follow: "a%20b" gives "a b", while "100%" and
// "%zz" stay as written.
std::string percent_decoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

// With the source "xl/worksheets/sheet1.xml" and the target "../media/a.png", the folder gives the
// segments xl and worksheets, ".." drops the second, and the result is "xl/media/a.png". Letter
// case is kept, since the lookups normalize it.
std::string resolve_part_target(std::string_view source_part, std::string_view target) {
    std::string t = percent_decoded(target);
    for (char& c : t)
        if (c == '\\') c = '/';
    std::vector<std::string> segments;
    auto push_path = [&segments](std::string_view path) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            if (slash == std::string_view::npos) slash = path.size();
            std::string_view seg = path.substr(start, slash - start);
            if (seg == "..") {
                // A ".." above the package root is ignored rather than refused, so no ".." remains
                // in the result.
                if (!segments.empty()) segments.pop_back();
            } else if (!seg.empty() && seg != ".") {
                segments.emplace_back(seg);
            }
            start = slash + 1;
        }
    };
    if (t.empty() || t.front() != '/') {
        std::string_view source = source_part;
        size_t slash = source.find_last_of("/\\");
        if (slash != std::string_view::npos) {
            std::string folder(source.substr(0, slash));
            for (char& c : folder)
                if (c == '\\') c = '/';
            push_path(folder);
        }
    }
    push_path(t);
    std::string out;
    for (const auto& seg : segments) {
        if (!out.empty()) out.push_back('/');
        out += seg;
    }
    return out;
}

std::string relationships_part_of(std::string_view part) {
    std::string p(part);
    size_t slash = p.find_last_of('/');
    // The folder keeps its trailing slash, so a part at the root needs no special case: "a.xml"
    // gives "_rels/a.xml.rels".
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

XlsxPackage::XlsxPackage(const std::filesystem::path& path)
    : path_(path), access_(std::make_unique<ZipFileAccess>(path)) {
    zip_ = unzOpen2_64(access_->open(), access_->functions());
    // No zip handle exists when this throws, so there is nothing to close, and access_ is released
    // as a finished member.
    if (!zip_) fail_damaged("its zip directory cannot be read");
    try {
        read_directory();
    } catch (...) {
        // A constructor that throws runs no destructor: the zip handle is closed here.
        unzClose(static_cast<unzFile>(zip_));
        zip_ = nullptr;
        throw;
    }
}

void XlsxPackage::read_directory() {
    unzFile zf = static_cast<unzFile>(zip_);
    int rc = unzGoToFirstFile(zf);
    while (rc == UNZ_OK) {
        // The zip library is told of one byte less than the zeroed buffer holds, so the name stays
        // terminated even when it is cut at 1,023 bytes.
        std::array<char, 1024> name{};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zf, &info, name.data(), name.size() - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            fail_damaged("its zip directory is broken");
        unz64_file_pos pos{};
        unzGetFilePos64(zf, &pos);
        // The first entry of a name wins, as in the programs that write these files.
        entries_.try_emplace(normalize_part_name(name.data()),
                             Entry{pos.pos_in_zip_directory, pos.num_of_file});
        // The map counts distinct names: 100,000 of them pass and the next new one is refused.
        if (entries_.size() > 100000) throw DamagedWorkbook("it holds too many parts");
        rc = unzGoToNextFile(zf);
    }
    // The loop also stops on an error; only the end-of-list code shows that the directory was read
    // in full.
    if (rc != UNZ_END_OF_LIST_OF_FILE) fail_damaged("its zip directory is broken");
}

void XlsxPackage::fail_damaged(const std::string& what) const {
    // Bytes that could not be read say nothing of the workbook.
    if (access_->read_failure()) throw *access_->read_failure();
    throw DamagedWorkbook(what);
}

XlsxPackage::~XlsxPackage() {
    if (zip_) unzClose(static_cast<unzFile>(zip_));
}

bool XlsxPackage::has_part(std::string_view name) const {
    return entries_.count(normalize_part_name(name)) != 0;
}

void XlsxPackage::open_entry(std::string_view name, const Entry& entry, uint64_t max_bytes) {
    unzFile zf = static_cast<unzFile>(zip_);
    unz64_file_pos pos{entry.pos_in_central_dir, entry.num_of_file};
    if (unzGoToFilePos64(zf, &pos) != UNZ_OK) throw DamagedWorkbook(describe_part(name) + " cannot be found");
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw DamagedWorkbook(describe_part(name) + " cannot be read");
    if (info.flag & 1) throw DamagedWorkbook(describe_part(name) + " is encrypted");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        throw DamagedWorkbook(describe_part(name) + " uses an unsupported compression method (" +
                              std::to_string(info.compression_method) + ")");
    // This refuses early, by the stated size; PartStream::read holds the bytes it delivers to the
    // same cap.
    if (info.uncompressed_size > max_bytes) throw DamagedWorkbook(describe_part(name) + " is too large");
    // A deflated part is taken raw and inflated here, so that its checksum may be left to
    // another thread than the inflating one.
    const int opened = info.compression_method == Z_DEFLATED ? unzOpenCurrentFile2(zf, nullptr, nullptr, 1)
                                                             : unzOpenCurrentFile(zf);
    if (opened != UNZ_OK) throw DamagedWorkbook(describe_part(name) + " cannot be opened");
}

std::unique_ptr<XlsxPackage::PartStream> XlsxPackage::open_part(std::string_view name, uint64_t max_bytes) {
    auto it = entries_.find(normalize_part_name(name));
    if (it == entries_.end()) return nullptr;
    open_entry(name, it->second, max_bytes);
    return std::make_unique<PartStream>(zip_, std::string(name), max_bytes, path_);
}

std::optional<std::string> XlsxPackage::read_part(std::string_view name, uint64_t max_bytes) {
    auto stream = open_part(name, max_bytes);
    if (!stream) return std::nullopt;
    std::string out;
    std::vector<char> chunk(kChunkSize);
    while (size_t n = stream->read(chunk.data(), chunk.size())) out.append(chunk.data(), n);
    return out;
}

// ISA-L's inflate, three times as fast as zlib's on these parts; zlib only reads the zip around it.
struct XlsxPackage::PartStream::Inflation {
    inflate_state z{};
    std::vector<unsigned char> input = std::vector<unsigned char>(kDeflatedChunk);
    bool input_done = false, ended = false;
    // The compressed bytes straight from the file: through the zip library, each byte would be
    // copied one by one and checksummed on the inflating thread.
    std::filesystem::path path;
    InputFile file;
    uint64_t compressed_left = 0;

    Inflation() {
        isal_inflate_init(&z);
        z.crc_flag = ISAL_DEFLATE;  // raw deflate; the checksum is taken over the inflated bytes
    }
    Inflation(const Inflation&) = delete;
    Inflation& operator=(const Inflation&) = delete;

    // False when the file cannot be read there: the bytes are then read through the zip library.
    bool open(const std::filesystem::path& at_path, uint64_t at, uint64_t size) {
        try {
            file = open_input_file(at_path);
        } catch (const UnreadableInput&) {
            return false;
        }
        if (!seek_file(file.get(), int64_t(at), SEEK_SET)) {
            // An empty `file` is how read_inflated knows to read through the zip library, so a
            // handle that could not be moved to the part must be dropped.
            file.reset();
            return false;
        }
        path = at_path;
        compressed_left = size;
        return true;
    }

    // Compressed bytes into `input`: their count, 0 at their end, -1 when the file ends short.
    int read_from_file() {
        // A part of 600,000 compressed bytes comes as 262,144, 262,144 and 75,712, then 0. The cap
        // at compressed_left keeps the read out of the bytes that follow the part.
        const size_t want = size_t(std::min<uint64_t>(input.size(), compressed_left));
        if (want == 0) return 0;
        // A short read has two causes: an I/O error is thrown as a read failure, while a file that
        // ends inside the part gives -1, which read_inflated turns into DamagedWorkbook.
        if (std::fread(input.data(), 1, want, file.get()) != want) {
            if (std::ferror(file.get())) throw read_failure(path);
            return -1;
        }
        compressed_left -= want;
        return int(want);
    }
};

XlsxPackage::PartStream::PartStream(void* zip, std::string name, uint64_t max_bytes,
                                    const std::filesystem::path& file)
    : zip_(zip), name_(std::move(name)), max_bytes_(max_bytes) {
    unzFile zf = static_cast<unzFile>(zip_);
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
        stated_size_ = info.uncompressed_size;
        stated_crc_ = uint32_t(info.crc);
        if (info.compression_method == Z_DEFLATED) {
            inflation_ = std::make_unique<Inflation>();
            if (!file.empty())
                inflation_->open(file, unzGetCurrentFileZStreamPos64(zf), info.compressed_size);
        }
    }
}

XlsxPackage::PartStream::~PartStream() {
    // Closes the entry when the reader stopped early or an error cut the reading short; after
    // finish() there is nothing left to close.
    if (open_) unzCloseCurrentFile(static_cast<unzFile>(zip_));
}

// As the zip library inflates: never past the stated size, and a stream that runs out of input
// before its end cannot be decompressed.
size_t XlsxPackage::PartStream::read_inflated(char* buffer, size_t capacity) {
    Inflation& in = *inflation_;
    if (in.ended) return 0;
    // At the stated size this is 0: the loop is skipped and read() takes the 0 as the end of the
    // part. The cap of 2^30 keeps the count within the 32 bits of avail_out.
    const size_t want = size_t(std::min<uint64_t>({capacity, stated_size_ - total_, 1u << 30}));
    in.z.next_out = reinterpret_cast<uint8_t*>(buffer);
    in.z.avail_out = uint32_t(want);
    while (in.z.avail_out > 0) {
        // Compressed bytes left over from the previous call are used up before more are fetched,
        // since a full output buffer can stop the inflater in the middle of its input.
        if (in.z.avail_in == 0 && !in.input_done) {
            const int n = in.file ? in.read_from_file()
                                  : unzReadCurrentFile(static_cast<unzFile>(zip_), in.input.data(),
                                                       unsigned(in.input.size()));
            if (n < 0) throw DamagedWorkbook(describe_part(name_) + " cannot be decompressed");
            // The end of the input does not end the loop by itself: the inflater may still hold
            // output to hand over.
            in.input_done = n == 0;
            in.z.next_in = in.input.data();
            in.z.avail_in = uint32_t(n);
        }
        const uint32_t out_before = in.z.avail_out, in_before = in.z.avail_in;
        if (isal_inflate(&in.z) < 0) throw DamagedWorkbook(describe_part(name_) + " cannot be decompressed");
        if (in.z.block_state == ISAL_BLOCK_FINISH) {
            // The stream's end can come together with its last bytes, so their count is returned
            // now and the next call returns 0.
            in.ended = true;
            break;
        }
        // Out of input short of the stream's end, and nothing more to come of what is buffered.
        if (in.input_done && in.z.avail_in == 0 && in.z.avail_out == out_before && in_before == 0)
            throw DamagedWorkbook(describe_part(name_) + " cannot be decompressed");
    }
    return want - in.z.avail_out;
}

size_t XlsxPackage::PartStream::read(char* buffer, size_t capacity) {
    if (!open_) return 0;
    size_t n;
    if (inflation_) {
        n = read_inflated(buffer, capacity);
    } else {
        const int got = unzReadCurrentFile(static_cast<unzFile>(zip_), buffer,
                                           unsigned(std::min<size_t>(capacity, 1u << 30)));
        if (got < 0) throw DamagedWorkbook(describe_part(name_) + " cannot be decompressed");
        n = size_t(got);
    }
    // A count of 0 is the only sign of the end, so a caller must pass a capacity above 0. Calls
    // after the end return 0 without touching the zip handle.
    if (n == 0) {
        finish();
        return 0;
    }
    if (inflation_ && !checksum_by_caller_) crc_ = extend_part_checksum(crc_, buffer, n);
    total_ += uint64_t(n);
    if (total_ > max_bytes_) throw DamagedWorkbook(describe_part(name_) + " is too large");
    return n;
}

void XlsxPackage::PartStream::finish() {
    // Cleared first, so that the destructor does not close the entry a second time when a check
    // below throws.
    open_ = false;
    // A stored part is checksummed by the zip library, a deflated one here or by the caller.
    const bool crc_error = unzCloseCurrentFile(static_cast<unzFile>(zip_)) == UNZ_CRCERROR;
    if (crc_error || (inflation_ && !checksum_by_caller_ && total_ == stated_size_ && crc_ != stated_crc_))
        throw DamagedWorkbook(describe_part(name_) + " fails its checksum");
    // A stream that ends short of its stated size escapes the checksum test.
    if (total_ != stated_size_)
        throw DamagedWorkbook(describe_part(name_) + " is shorter than its stated size");
}

void XlsxPackage::PartStream::verify_checksum(uint32_t crc) const {
    // A stored part needs nothing here, as finish() already has the zip library's verdict on it.
    if (inflation_ && total_ == stated_size_ && crc != stated_crc_)
        throw DamagedWorkbook(describe_part(name_) + " fails its checksum");
}

}  // namespace tallyport
