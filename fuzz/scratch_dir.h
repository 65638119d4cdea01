#pragma once
// A folder of this fuzzing process for readers that take a path, made in
// TMPDIR. The fuzzer ends without running exit handlers, so fuzz/run points
// TMPDIR at a folder of its own (in memory where it can) and removes it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/property.h"

namespace ruvo::fuzz {

inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ruvo-fuzz-XXXXXX";
        RUVO_FUZZ_EXPECT(::mkdtemp(pattern.data()) != nullptr);
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// Writes a whole file for a reader to read.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    RUVO_FUZZ_EXPECT(out.good());
}

}  // namespace ruvo::fuzz
