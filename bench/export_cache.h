#pragma once
// Generated billing exports kept between benchmark runs (one per seed and size), and the
// mapping files that go with them.
#include <cstdint>
#include <filesystem>

namespace tallyport::bench {

inline constexpr const char* CACHE_FOLDER = "/tmp/tallyport-bench-cache";

// The cached export of `rows` rows made from `seed`, generated first when it is missing (or
// always, with `regenerate`). Generation runs in a child process so that the benchmark itself
// stays small. Throws std::runtime_error when generation fails.
std::filesystem::path cached_export(size_t rows, uint64_t seed, bool regenerate);

struct MappingPaths {
    std::filesystem::path customers, items, tax;
};

// The shipped mapping files, written afresh into `folder`.
MappingPaths write_mapping_files(const std::filesystem::path& folder);

// The export placed in the run folder (a hard link, or a copy across file systems), so that
// the journal is written beside it there and not in the cache.
std::filesystem::path place_export(const std::filesystem::path& cached, const std::filesystem::path& folder);

// Deletes the journals a run left in the folder.
void remove_journals(const std::filesystem::path& folder);

}  // namespace tallyport::bench
