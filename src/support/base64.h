#pragma once
// Base64 (RFC 4648): the standard alphabet and the URL-safe one of section 5.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::base64 {

enum class Alphabet { Standard, UrlSafe };

std::string encode(std::string_view bytes, Alphabet alphabet, bool padding);
std::string encode(const std::vector<std::uint8_t>& bytes, Alphabet alphabet, bool padding);

// Strict decoding of unpadded text: a length that leaves one character over,
// a character outside the alphabet (padding included) or non-zero bits left
// over in the last character all fail.
std::optional<std::string> decode_unpadded(std::string_view text, Alphabet alphabet);

// Strict decoding of padded text: a length that is a multiple of 4, "=" exactly
// where the data needs it, nothing outside the alphabet, zero left-over bits.
std::optional<std::string> decode_padded(std::string_view text, Alphabet alphabet);

}  // namespace ruvo::base64
