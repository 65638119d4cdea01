/*
 * Encodes bytes as Base64 text in either alphabet, with or without "=" padding, and decodes such
 * text back strictly. Encoding turns each whole group of three bytes into four characters, then
 * turns a tail of one or two bytes into two or three characters. Decoding looks each character up
 * in a 256-entry reverse table that is built once per alphabet. It shifts six bits per character
 * into an accumulator and emits a byte whenever eight bits are ready. The padded decoder strips
 * trailing "=" and hands the rest to the unpadded one.
 */
#include "support/base64.h"

#include <array>

namespace ruvo::base64 {

namespace {

constexpr std::string_view STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view URL_SAFE = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view chars(Alphabet alphabet) { return alphabet == Alphabet::Standard ? STANDARD : URL_SAFE; }

// Maps every possible byte to its six-bit index in the alphabet and every byte outside it to -1,
// so the decoder rejects a stray character with one lookup.
std::array<int, 256> reverse(Alphabet alphabet) {
    std::array<int, 256> table;
    table.fill(-1);
    const std::string_view set = chars(alphabet);
    for (std::size_t i = 0; i < set.size(); ++i) table[static_cast<unsigned char>(set[i])] = static_cast<int>(i);
    return table;
}

}  // namespace

std::string encode(std::string_view bytes, Alphabet alphabet, bool padding) {
    const std::string_view set = chars(alphabet);
    std::string out;
    // Four characters for every started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += set[(n >> 18) & 63];
        out += set[(n >> 12) & 63];
        out += set[(n >> 6) & 63];
        out += set[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One leftover byte has 8 bits, so two characters carry 12 bits and the last 4 of them are
        // zero.
        const std::uint32_t n = at(i) << 16;
        out += set[(n >> 18) & 63];
        out += set[(n >> 12) & 63];
        if (padding) out += "==";
    } else if (rest == 2) {
        // Two leftover bytes have 16 bits, so three characters carry 18 bits and the last 2 are
        // zero.
        const std::uint32_t n = (at(i) << 16) | (at(i + 1) << 8);
        out += set[(n >> 18) & 63];
        out += set[(n >> 12) & 63];
        out += set[(n >> 6) & 63];
        if (padding) out += '=';
    }
    return out;
}

std::string encode(const std::vector<std::uint8_t>& bytes, Alphabet alphabet, bool padding) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), alphabet, padding);
}

std::optional<std::string> decode_unpadded(std::string_view text, Alphabet alphabet) {
    // A length of 4k+1 leaves a lone final character with only six bits, too few for a byte, so no
    // bit check could accept it.
    if (text.size() % 4 == 1) return std::nullopt;
    // Function-local statics are built once, on first use, even when several threads call at the
    // same time.
    static const std::array<int, 256> standard = reverse(Alphabet::Standard);
    static const std::array<int, 256> url_safe = reverse(Alphabet::UrlSafe);
    const std::array<int, 256>& table = alphabet == Alphabet::Standard ? standard : url_safe;

    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = table[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // Trace: after the first character acc holds 6 bits; after the second it holds 12, one
        // byte goes out and 4 bits stay pending.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // What is left is fewer than 8 bits that belong to no byte: they must be zero.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::optional<std::string> decode_padded(std::string_view text, Alphabet alphabet) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    // Three "=" never stand for data; any "=" before the padding fails below.
    return decode_unpadded(text.substr(0, text.size() - pad), alphabet);
}

}  // namespace ruvo::base64
