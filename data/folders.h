#pragma once
// The two places the program keeps files: the resource folder beside the program (read only)
// and the user's data folder (user copies, settings, log, history). Every call works out the
// path afresh, so a folder deleted while the program runs is made again at the next request.
#include <filesystem>
#include <optional>

namespace tallyport {

// The folder of the running program; the working folder when the system cannot tell.
std::filesystem::path program_folder();
// `relative` inside the resource folder (resources/ beside the program); tests nothing.
std::filesystem::path get_resource_path(const std::filesystem::path& relative);
// Points the resource folder somewhere else (tests); nothing restores the real one.
void set_resource_root_for_testing(std::optional<std::filesystem::path> root);

// Created with its parents when missing; an Error with the system's message when that fails.
std::filesystem::path get_user_data_dir();
// The data folder when it exists; never creates it (for questions that a missing folder answers).
std::optional<std::filesystem::path> existing_user_data_dir();
std::filesystem::path get_log_dir();        // data folder + logs
std::filesystem::path get_backup_dir();     // data folder + backups: the history folder
std::filesystem::path get_settings_file();  // data folder + settings.json; creates no file

}  // namespace tallyport
