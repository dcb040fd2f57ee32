#pragma once
// Renaming a finished file into place without ever replacing an entry of that name: two
// programs that picked the same free name each end up with a file of their own.
#include <filesystem>
#include <system_error>

namespace tallyport {

// Renames `from` to `to` (same folder) when nothing has the name `to`. An error code of
// std::errc::file_exists when the name is taken (`from` then stays as it was), another error
// code when the rename failed otherwise, none on success.
std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a rename failed only because another program has the file open for a moment (Windows
// refuses to move a file that a program holds without delete sharing, as SQLite holds its file).
bool held_open_by_another(const std::error_code& ec);

}  // namespace tallyport
