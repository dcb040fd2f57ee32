#pragma once
// Whether a file lies in a folder that other computers reach over the network (a Windows share
// or mapped network drive; NFS, CIFS or SMB on Linux). SQLite's write-ahead log keeps its index
// in shared memory, which works only between programs on one computer: a database there must
// use the rollback journal instead.
#include <filesystem>
#include <functional>
#include <string_view>

namespace tallyport {

// True when `file` (which need not exist yet) lies on a network file system: the nearest folder
// of its path that exists is asked. False when the system cannot tell.
bool on_network_folder(const std::filesystem::path& file);

// True for a Windows path to a share: "\\server\share\..." or its long form
// "\\?\UNC\server\share\...", either slash. Meaningful on Windows only.
bool names_windows_share(std::wstring_view path);

// Tests: the answer of on_network_folder for every path; an empty function restores the
// system's.
void set_network_folder_for_testing(std::function<bool(const std::filesystem::path&)> answer);

}  // namespace tallyport
