#pragma once
// What the fuzz targets share: a property check that stops the run with a
// message (the fuzzer saves the input that broke it), and views of the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

namespace ruvo::fuzz {

// A property of the reader that must hold for every input.
#define RUVO_FUZZ_EXPECT(condition)                                                            \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__,    \
                         #condition);                                                          \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> bytes_of(const std::uint8_t* data, std::size_t size) { return {data, size}; }

// Splits the input at the first `separator` byte: the part before it and the
// rest; without one, everything is the second part.
inline std::pair<std::string_view, std::string_view> split_once(std::string_view text, char separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return {{}, text};
    return {text.substr(0, at), text.substr(at + 1)};
}

}  // namespace ruvo::fuzz
