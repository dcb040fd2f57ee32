// A large part's bytes come out whole and in order, and the work on its pieces is that of the
// pieces it is handed with, whether the reader or the pool's threads inflate, checksum and work;
// a failure of that work reaches the reader, and the reading may end anywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "engine/xlsx/background_inflater.h"
#include "engine/xlsx/package.h"
#include "support/pool_threads.h"
#include "support/run_fixture.h"
#include "support/xlsx_fixture.h"

namespace tallyport {
namespace {

using fixture::POOL_THREADS;
using fixture::PoolThreads;
using fixture::write_zip;

constexpr size_t kHead = 24;

struct Head : PieceResult {
    std::string bytes;  // the piece's first
};

// Notes each piece's first bytes; one holding "FAIL" finds no memory.
class HeadWork : public PieceWork {
public:
    std::unique_ptr<PieceResult> work(std::string_view piece) const override {
        if (piece.find("FAIL") != std::string_view::npos) throw std::bad_alloc();
        auto head = std::make_unique<Head>();
        head->bytes = std::string(piece.substr(0, kHead));
        return head;
    }
};

size_t cut_after_last_line(std::string_view bytes) {
    const size_t at = bytes.rfind('\n');
    return at == std::string_view::npos ? 0 : at + 1;
}

// About 4 MiB of numbered lines, `marked` one of them (0: none) holding "FAIL".
std::string numbered_lines(size_t marked = 0) {
    std::string text;
    char line[64];
    for (size_t n = 1; n <= 160000; ++n) {
        std::snprintf(line, sizeof line, "line %07zu of the part%s\n", n, n == marked ? " FAIL" : "");
        text += line;
    }
    return text;
}

struct Reading {
    std::string bytes;
    std::vector<std::pair<size_t, std::string>> heads;  // where each piece worked on began
};

// Reads the part as the sheet reader does, taking the work at each piece's end; stops after
// `most` bytes when given.
Reading read_part(const std::filesystem::path& book, size_t most = SIZE_MAX) {
    XlsxPackage package(book);
    BackgroundInflater inflater(package.open_part("part.txt", 64 << 20), cut_after_last_line);
    const HeadWork work;
    inflater.start_work(work, 2);
    Reading reading;
    char buffer[5000];
    while (reading.bytes.size() < most) {
        if (inflater.at_piece_end()) {
            const std::unique_ptr<PieceResult> result = inflater.take_next_work();
            if (result)
                reading.heads.emplace_back(reading.bytes.size(), static_cast<const Head&>(*result).bytes);
            if (inflater.at_piece_end()) break;
        }
        const size_t n = inflater.read(buffer, sizeof buffer);
        reading.bytes.append(buffer, n);
    }
    inflater.stop_work();
    return reading;
}

TEST(BackgroundInflater, GivesEveryByteInOrderAndTheWorkOfEachPiece) {
    const fixture::ScratchFolder folder;
    const std::string text = numbered_lines();
    const std::filesystem::path book = folder / "book.zip";
    write_zip(book, {{"part.txt", text}});
    for (const size_t threads : POOL_THREADS) {
        SCOPED_TRACE(threads);
        const PoolThreads pool(threads);
        const Reading reading = read_part(book);
        EXPECT_TRUE(reading.bytes == text);
        for (const auto& [at, head] : reading.heads) EXPECT_EQ(head, text.substr(at, kHead)) << at;
        // With threads to spare, pieces are worked on ahead of the reader.
        if (threads == 8) {
            EXPECT_FALSE(reading.heads.empty());
        }
    }
}

TEST(BackgroundInflater, APartOfAThousandRowsIsInflatedByTheReaderAlone) {
    // A sheet of 1,000 rows takes up to 1.1 MB with a text of its own in every row: threads
    // would cost it more than they save.
    const fixture::ScratchFolder folder;
    const std::string text = numbered_lines().substr(0, 1500000);
    const std::filesystem::path book = folder / "book.zip";
    write_zip(book, {{"part.txt", text}});
    const PoolThreads pool(8);
    const Reading reading = read_part(book);
    EXPECT_TRUE(reading.bytes == text);
    EXPECT_TRUE(reading.heads.empty());
}

TEST(BackgroundInflater, AFailureOfThePiecesWorkReachesTheReader) {
    const fixture::ScratchFolder folder;
    const std::filesystem::path book = folder / "book.zip";
    write_zip(book, {{"part.txt", numbered_lines(100000)}});
    const PoolThreads pool(8);
    EXPECT_THROW(read_part(book), std::bad_alloc);
}

TEST(BackgroundInflater, EndsWhereverTheReadingStops) {
    const fixture::ScratchFolder folder;
    const std::string text = numbered_lines();
    const std::filesystem::path book = folder / "book.zip";
    write_zip(book, {{"part.txt", text}});
    for (const size_t threads : POOL_THREADS) {
        for (const size_t most : {size_t(1), size_t(300000), size_t(2000000)}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(most) + " bytes");
            const PoolThreads pool(threads);
            const Reading reading = read_part(book, most);
            EXPECT_TRUE(reading.bytes == text.substr(0, reading.bytes.size()));
        }
    }
}

}  // namespace
}  // namespace tallyport
