#pragma once
// Shows a folder in the desktop's file manager without waiting for it.
#include <filesystem>
#include <functional>

namespace tallyport {

// Windows: Explorer with the folder as its one argument (the platform layer). Elsewhere: the
// desktop's opener for the folder's URL.
void open_folder_in_file_manager(const std::filesystem::path& folder);

// Replaces the file manager (tests); an empty function restores the real one.
void set_folder_opener_for_testing(std::function<void(const std::filesystem::path&)> opener);

}  // namespace tallyport
