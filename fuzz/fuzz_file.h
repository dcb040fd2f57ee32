#pragma once
// The fuzzers hand their bytes to readers that take a path: one scratch file per process.
#include <cstddef>
#include <cstdint>
#include <filesystem>

std::filesystem::path write_scratch_file(const uint8_t* data, size_t size, const char* extension);
