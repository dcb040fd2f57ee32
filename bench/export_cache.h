#pragma once
// Generated billing exports kept between benchmark runs (one per seed and size), and the
// mapping files that go with them.
#include <cstdint>
#include <filesystem>

namespace tallyport::bench {

// Where the exports are kept: /tmp/tallyport-bench-cache (on Windows, tallyport-bench-cache in
// the temporary folder) unless set. A run under wine names the Linux folder through wine's drive
// Z:, so that both systems measure the same files.
std::filesystem::path cache_folder();
void set_cache_folder(const std::filesystem::path& folder);

// What the export's texts are like. The generator's own repeat from a few tables, in shared
// strings as Excel writes them; distinct texts (a delivery address of its own on every row) are
// written inline, as a writer that streams its rows writes them.
enum class ExportShape { Generated, DistinctTexts };
const char* shape_name(ExportShape shape);

// The cached export of `rows` rows made from `seed`, generated first when it is missing (or
// always, with `regenerate`). Generation runs in a child process so that the benchmark itself
// stays small. Throws std::runtime_error when generation fails.
std::filesystem::path cached_export(size_t rows, uint64_t seed, ExportShape shape, bool regenerate);

struct MappingPaths {
    std::filesystem::path customers, items, tax;
};

// The shipped mapping files, written afresh into `folder`.
MappingPaths write_mapping_files(const std::filesystem::path& folder);
// Where write_mapping_files puts them.
MappingPaths mapping_paths(const std::filesystem::path& folder);

// The export placed in the run folder (a hard link, or a copy across file systems), so that
// the journal is written beside it there and not in the cache.
std::filesystem::path place_export(const std::filesystem::path& cached, const std::filesystem::path& folder);

// Deletes the journals a run left in the folder.
void remove_journals(const std::filesystem::path& folder);

}  // namespace tallyport::bench
