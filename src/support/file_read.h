#pragma once
// Reading a whole file into memory. Every way a read can go wrong (missing,
// no permission, a directory or a device where a file should be, an I/O
// error) comes back as a failure value, never as an exception, because the
// readers run on worker threads where nothing would catch one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/result.h"

namespace ruvo {

// The whole file as bytes; the failure carries the system's own text
// ("Is a directory", "Permission denied", ...).
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

// The same as text (no check of its encoding).
Result<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace ruvo
