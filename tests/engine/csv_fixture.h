/*
 * Gives each test a folder of its own under the system's temporary directory, with a random name,
 * made before the test body and deleted with its contents after it. A path from the write helper
 * is therefore good only until that test ends.
 */
#pragma once
// A temporary folder for the CSV tests, with helpers to write and read raw bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tallyport::testing {

class CsvFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() /
                  ("tallyport-csv-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write_bytes(const std::string& name, const std::string& bytes) {
        const auto path = folder_ / name;
        // Binary mode keeps line ends as given. The unnamed stream closes with this statement, so
        // the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read_bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

}  // namespace tallyport::testing
