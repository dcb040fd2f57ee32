/*
 * Picks a free name for the journal and writes the rows there through write_new_csv_table. The
 * first candidate comes from first_journal_name, which also clears stale temporary files. If that
 * name is taken meanwhile, a callback supplies the next one from the name just lost, so the search
 * moves forward through the sequence.
 */
#include "engine/run/journal_file.h"

#include "engine/csv/write_csv.h"
#include "engine/os/utf8_path.h"
#include "engine/run/journal_name.h"
#include "engine/run/stale_temp_files.h"

namespace tallyport {

namespace {

template <typename Rows>
std::filesystem::path write_under_free_name(const Rows& journal, const std::filesystem::path& folder,
                                            const std::string& base_name) {
    const std::filesystem::path first = first_journal_name(folder, base_name);
    return write_new_csv_table(journal, first, [&](const std::filesystem::path& taken) {
        return folder /
               path_from_utf8(free_journal_name_after(folder, base_name, path_to_utf8(taken.filename())));
    });
}

}  // namespace

std::filesystem::path first_journal_name(const std::filesystem::path& folder, const std::string& base_name) {
    remove_stale_journal_temp_files(folder);
    return folder / path_from_utf8(free_journal_name(folder, base_name));
}

// No clean-up or first search happens here: the caller runs first_journal_name beforehand and
// passes its result as `first`, with the same folder and base name, since later names are built
// from those two.
std::optional<std::filesystem::path> write_journal_file(const HeldRows& journal,
                                                        const std::filesystem::path& folder,
                                                        const std::string& base_name,
                                                        const std::filesystem::path& first,
                                                        const BeforePlacing& before_placing) {
    return write_new_csv_table(
        journal, first,
        [&](const std::filesystem::path& taken) {
            // The sequence works on bare file names, so the folder is taken off and put back: with
            // base "J", losing "J.csv" leads to "J_v2.csv" if that is free.
            return folder /
                   path_from_utf8(free_journal_name_after(folder, base_name, path_to_utf8(taken.filename())));
        },
        before_placing);
}

std::filesystem::path write_journal_file(const DataTable& journal, const std::filesystem::path& folder,
                                         const std::string& base_name) {
    return write_under_free_name(journal, folder, base_name);
}

std::filesystem::path write_journal_file(const HeldRows& journal, const std::filesystem::path& folder,
                                         const std::string& base_name) {
    return write_under_free_name(journal, folder, base_name);
}

}  // namespace tallyport
