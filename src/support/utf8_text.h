#pragma once
// UTF-8 reading: keychain values are cut by characters
// (Unicode scalar values), and the callback request is read as text with
// invalid sequences replaced.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::utf8 {

// One step of decoding at `pos`: the scalar value (or none when the bytes there
// are not valid UTF-8) and how many bytes it takes. An invalid sequence takes
// its longest valid-looking prefix (at least one byte), so each such prefix is
// replaced by one U+FFFD.
struct Step {
    bool valid = false;
    char32_t scalar = 0;
    std::size_t length = 1;
};
Step decode_at(std::string_view text, std::size_t pos);

bool is_valid(std::string_view text);

// Invalid sequences become U+FFFD.
std::string lossy(std::string_view bytes);

// Byte offsets at which each character starts, plus text.size() at the end.
std::vector<std::size_t> char_starts(std::string_view text);

void append(std::string& out, char32_t scalar);

// Unicode's White_Space property.
bool is_white_space(char32_t c);

// Splits at runs of white space; leading and trailing white space is ignored.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace ruvo::utf8
