/*
 * Decodes UTF-8 one scalar at a time with decode_at. It rejects overlong forms, surrogates and
 * values past U+10FFFF by narrowing the range allowed for the second byte. is_valid, lossy,
 * char_starts and split_white_space all advance by the length decode_at returns, so an invalid
 * prefix is handled as one unit everywhere. append encodes in the other direction. Callers of
 * decode_at must pass pos < text.size(), because byte 0 is read without a check.
 */
#include "support/utf8_text.h"

namespace ruvo::utf8 {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Step decode_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return {true, b0, 1};

    std::size_t need = 0;
    char32_t value = 0;
    // With E0, the second byte must be A0..BF, because E0 80..9F would encode values below U+0800,
    // which fit in two bytes.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are excluded because they could only start overlong two-byte forms. F5..FF and a
    // lone continuation byte fall to the else branch as one invalid byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return {false, 0, 1};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // For a sequence cut short, the length covers the lead byte and the continuation bytes
        // present. For example, trailing "\xE2\x82" gives {false, 0, 2}, which becomes one
        // replacement.
        if (i >= left) return {false, 0, i};
        const unsigned char b = byte(i);
        // The offending byte is not counted, so it starts the next step. "\xE2\x41" gives length
        // 1, and the 'A' then decodes normally.
        if (i == 1 ? (b < lo || b > hi) : !is_continuation(b)) return {false, 0, i};
        // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    return {true, value, need + 1};
}

bool is_valid(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Step step = decode_at(text, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    // Each invalid prefix of one or more bytes becomes three bytes, so the output can outgrow this
    // reservation.
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Step step = decode_at(bytes, pos);
        if (step.valid)
            out.append(bytes.substr(pos, step.length));
        else
            out.append("\xEF\xBF\xBD");
        pos += step.length;
    }
    return out;
}

std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    // Each character takes at least one byte, so size+1 entries are enough, counting the end
    // offset.
    starts.reserve(text.size() + 1);
    // Each invalid prefix counts as one character.
    for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).length) starts.push_back(pos);
    starts.push_back(text.size());
    return starts;
}

// For example, U+20AC takes the three-byte branch and yields E2 82 AC.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t word_start = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const Step step = decode_at(text, pos);
        // Invalid bytes count as word characters, so they stay inside a word.
        const bool space = step.valid && is_white_space(step.scalar);
        if (space && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, pos - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = pos;
        }
        pos += step.length;
    }
    // The last word is pushed here when no white space follows it.
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

}  // namespace ruvo::utf8
