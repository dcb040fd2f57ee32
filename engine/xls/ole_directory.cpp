/*
 * Reads the entry names and single streams of an OLE compound file, the container around an .xls
 * workbook. Opening a container checks the header, gathers the allocation table from its scattered
 * sectors and then walks the directory, since the directory's own chain can be followed only
 * through that table. A stream is then put together by following its chain from its start sector,
 * or, when it is small, by following a second table through pieces of the root entry's data.
 * Chains are bounded by the length of their table, so a looping one ends in DamagedWorkbook. Both
 * public functions open the file afresh and keep nothing between calls.
 */
#include "engine/xls/ole_directory.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "engine/os/input_file.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/xlsx/package.h"

namespace tallyport {

namespace {

// Sector numbers above this are markers, such as the two below, and not places in the file.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntrySize = 128;

// `what` continues the sentence begun here, so callers pass a phrase that starts with a verb, such
// as "is cut short".
[[noreturn]] void broken(const std::string& what) { throw DamagedWorkbook("its container " + what); }

// The bytes are taken as unsigned, since a plain char of 0x80 or more could be negative and spoil
// the upper bits. The bytes 34 12 00 00 give 0x1234 on a machine of either byte order.
uint32_t le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(b[0] | b[1] << 8);
}

// Reads whole sectors of the file; every sector number is checked against the file's size.
class SectorFile {
public:
    explicit SectorFile(const std::filesystem::path& path) : in_(path) {
        in_.seekg(0, std::ios::end);
        size_ = uint64_t(in_.tellg());
        in_.seekg(0);
        // Not allowed to be short, so a file under 512 bytes ends here and the fixed header
        // offsets used later are within the string.
        header_ = read_bytes(0, 512);
        if (std::memcmp(header_.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            broken("has a broken signature");
        const uint16_t shift = le16(header_.data() + 0x1E);
        if (shift != 9 && shift != 12) broken("has an unknown sector size");
        sector_size_ = size_t(1) << shift;
        // The header takes up the first sector's space, and a partial last sector counts as one.
        // With 512-byte sectors a file of 1300 bytes has (1300 - 512 + 511) / 512 = 2 sectors.
        sector_count_ = size_ > sector_size_ ? (size_ - sector_size_ + sector_size_ - 1) / sector_size_ : 0;
    }

    const std::string& header() const { return header_; }
    size_t sector_size() const { return sector_size_; }
    uint64_t sector_count() const { return sector_count_; }

    std::string sector(uint32_t number) {
        if (number >= sector_count_) broken("refers to a sector beyond the end of the file");
        // The added 1 steps over the header. In a file of 1300 bytes with 512-byte sectors, sector
        // 1 starts at byte 1024; 276 bytes are read and 236 zeros added.
        std::string bytes = read_bytes((uint64_t(number) + 1) * sector_size_, sector_size_, true);
        bytes.resize(sector_size_, '\0');  // the last sector may be cut short by a lax writer
        return bytes;
    }

private:
    InputStream in_;
    uint64_t size_ = 0;
    std::string header_;
    size_t sector_size_ = 512;
    uint64_t sector_count_ = 0;

    std::string read_bytes(uint64_t offset, size_t count, bool allow_short = false) {
        std::string bytes(count, '\0');
        // An earlier short read leaves the stream in a failed state, in which the seek would do
        // nothing.
        in_.clear();
        in_.seekg(std::streamoff(offset));
        in_.read(bytes.data(), std::streamsize(count));
        const size_t got = size_t(in_.gcount());
        if (got < count && !allow_short) broken("is cut short");
        bytes.resize(got);
        return bytes;
    }
};

// The sectors that hold the allocation table: 109 listed in the header, the rest in a chain of
// list sectors whose last entry points to the next one.
std::vector<uint32_t> allocation_sectors(SectorFile& file) {
    const std::string& header = file.header();
    const uint64_t fat_sectors = le32(header.data() + 0x2C);
    // Checked before the reserve below, so a damaged count cannot ask for a huge amount of memory.
    if (fat_sectors > file.sector_count()) broken("lists more allocation sectors than the file holds");
    std::vector<uint32_t> sectors;
    sectors.reserve(size_t(fat_sectors));
    for (size_t i = 0; i < kHeaderDifatEntries && sectors.size() < fat_sectors; ++i)
        sectors.push_back(le32(header.data() + 0x4C + 4 * i));
    uint32_t next = le32(header.data() + 0x44);
    // The last number of a list sector is the link, which leaves 127 entries in 512 bytes. A count
    // of 300 takes 109 from the header, 127 from the first list sector and 64 from the second.
    const size_t per_sector = file.sector_size() / 4 - 1;
    for (uint64_t steps = 0; sectors.size() < fat_sectors; ++steps) {
        if (next > kMaxRegularSector || steps > file.sector_count()) broken("has a broken allocation list");
        const std::string list = file.sector(next);
        for (size_t i = 0; i < per_sector && sectors.size() < fat_sectors; ++i)
            sectors.push_back(le32(list.data() + 4 * i));
        next = le32(list.data() + 4 * per_sector);
    }
    return sectors;
}

// Entry n of the result names the sector that follows sector n in its chain. The allocation
// sectors must be joined in their listed order: with 512-byte sectors each gives 128 entries, so
// sector 130 is entry 2 of the second one.
std::vector<uint32_t> allocation_table(SectorFile& file) {
    std::vector<uint32_t> table;
    for (uint32_t sector : allocation_sectors(file)) {
        const std::string bytes = file.sector(sector);
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) table.push_back(le32(bytes.data() + i));
    }
    return table;
}

// The stated length is in bytes and counts the closing zero: "Workbook" has 18. It is capped at
// the 64 bytes of the name field, and a unit outside ASCII becomes a question mark.
std::string entry_name(const char* entry) {
    const size_t length = std::min<size_t>(le16(entry + 0x40), 64);
    std::string name;
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint16_t unit = le16(entry + i);
        if (unit == 0) break;
        name.push_back(unit < 0x80 ? char(unit) : '?');
    }
    return name;
}

struct Entry {
    std::string name;
    unsigned char type;  // 1 storage, 2 stream, 5 root
    // An index into the file's allocation table, or for a small stream into the mini table.
    uint32_t start;
    uint64_t size;
};

// Ignores case. The casts matter because tolower is undefined for negative char values.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

class Container {
public:
    // file_ must stay declared before fat_, because members are set up in that order and the table
    // is read through the file.
    explicit Container(const std::filesystem::path& path) : file_(path), fat_(allocation_table(file_)) {
        const bool version3 = le16(file_.header().data() + 0x1A) == 3;
        uint32_t sector = le32(file_.header().data() + 0x30);
        for (uint64_t steps = 0; sector != kEndOfChain; ++steps) {
            // A chain without repeats cannot have more sectors than the table has entries, so a
            // higher step count means a loop.
            if (sector >= fat_.size() || steps > fat_.size()) broken("has a broken directory chain");
            const std::string bytes = file_.sector(sector);
            for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
                const char* entry = bytes.data() + at;
                const unsigned char type = static_cast<unsigned char>(entry[0x42]);
                if (type == 0) continue;  // an unused slot
                uint64_t size = le32(entry + 0x78);
                // Version 3 files may hold leftovers in the upper half of the size, so it is left
                // out for them.
                if (!version3) size |= uint64_t(le32(entry + 0x7C)) << 32;
                entries_.push_back({entry_name(entry), type, le32(entry + 0x74), size});
            }
            sector = fat_[sector];
            if (sector == kFreeSector) broken("has a broken directory chain");
        }
        if (entries_.empty()) broken("has an empty directory");
    }

    const std::vector<Entry>& entries() const { return entries_; }

    std::string stream(const Entry& entry, uint64_t max_bytes) {
        if (entry.size > max_bytes) throw DamagedWorkbook("its workbook stream is too large to read");
        const uint32_t cutoff = le32(file_.header().data() + 0x38);
        // Small streams are numbered in mini pieces, not sectors, so the choice must agree with
        // the file's own cutoff. With the usual 4096, a stream of 4095 bytes goes through the mini
        // table and one of 4096 does not.
        if (entry.type == 2 && entry.size < cutoff) return mini_stream(entry);
        return chain(fat_, entry.start, entry.size, file_.sector_size(),
                     [this](uint32_t s) { return file_.sector(s); });
    }

private:
    SectorFile file_;
    std::vector<uint32_t> fat_;
    std::vector<Entry> entries_;

    // Joins units until `size` bytes are gathered, cutting the last: 1300 bytes in units of 512
    // are 512 + 512 + 276. A size of 0 gives an empty text without looking at `start`, which may
    // then be a marker.
    template <typename ReadSector>
    std::string chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, size_t unit,
                      ReadSector read) {
        std::string out;
        // The chain can be no longer than its table: a stated size beyond that is not reserved.
        out.reserve(size_t(std::min<uint64_t>(size, (uint64_t(table.size()) + 1) * unit)));
        uint32_t sector = start;
        for (uint64_t steps = 0; out.size() < size; ++steps) {
            if (sector >= table.size() || steps > table.size()) broken("has a broken stream chain");
            std::string bytes = read(sector);
            out.append(bytes, 0, std::min<size_t>(unit, size_t(size - out.size())));
            sector = table[sector];
        }
        return out;
    }

    // Small streams live in 64-byte pieces inside the root entry's stream.
    std::string mini_stream(const Entry& entry) {
        // The root is expected in the first used slot of the directory; its data is the store that
        // the pieces are cut from.
        const Entry& root = entries_.front();
        if (root.type != 5) broken("has no root entry");
        const std::string store = chain(fat_, root.start, root.size, file_.sector_size(),
                                        [this](uint32_t s) { return file_.sector(s); });
        const uint32_t first = le32(file_.header().data() + 0x3C);
        std::vector<uint32_t> mini_fat;
        // Without a mini table the vector stays empty, and a stream that is not empty then fails
        // in chain().
        if (first <= kMaxRegularSector) {
            const uint64_t count = le32(file_.header().data() + 0x40);
            const std::string bytes = chain(fat_, first, count * file_.sector_size(), file_.sector_size(),
                                            [this](uint32_t s) { return file_.sector(s); });
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4) mini_fat.push_back(le32(bytes.data() + i));
        }
        const unsigned shift = le16(file_.header().data() + 0x20);
        // Bounds the shift before it is used below.
        if (shift < 3 || shift > 16) broken("has an unknown mini sector size");
        const size_t unit = size_t(1) << shift;
        if (unit > file_.sector_size()) broken("has an unknown mini sector size");
        return chain(mini_fat, entry.start, entry.size, unit, [&](uint32_t s) {
            // A piece must lie wholly within the store: with 64-byte pieces, piece 3 covers bytes
            // 192 to 255 and needs a store of at least 256.
            if ((uint64_t(s) + 1) * unit > store.size())
                broken("refers to a piece beyond its small-stream store");
            return store.substr(size_t(s) * unit, unit);
        });
    }
};

}  // namespace

// In directory order, with the root and the storages among the streams.
std::vector<std::string> ole_entry_names(const std::filesystem::path& path) {
    Container container(path);
    std::vector<std::string> names;
    for (const Entry& e : container.entries()) names.push_back(e.name);
    return names;
}

// Searches the flat list of entries whatever storage they belong to, and the first stream of that
// name wins. No match gives nullopt, while a damaged container or a stream over `max_bytes`
// throws.
std::optional<std::string> ole_stream(const std::filesystem::path& path, const std::string& name,
                                      uint64_t max_bytes) {
    Container container(path);
    for (const Entry& e : container.entries())
        if (e.type == 2 && same_name(e.name, name)) return container.stream(e, max_bytes);
    return std::nullopt;
}

}  // namespace tallyport
