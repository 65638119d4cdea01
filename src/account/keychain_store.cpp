/*
 * Keeps the refresh token in the keychain under one service. A value of up to PIECE_CHARS
 * characters goes straight into the main item. A longer one is cut at character boundaries into
 * numbered piece items, and the main item holds a marker with their count. save_session deletes
 * the old session first and writes the pieces before the marker, undoing them on any failure.
 * load_session reads the main item and, when it parses as a marker, joins the pieces in order.
 */
#include "account/keychain_store.h"

#include <algorithm>
#include <vector>

#include "support/utf8_text.h"

namespace ruvo {

namespace {

std::string str(std::string_view s) { return std::string(s); }

void delete_pieces(platform::Keychain& keychain, std::size_t count) {
    // Piece numbers start at 1, so a count of 3 deletes "session.1" to "session.3"; the result of
    // each deletion is ignored.
    for (std::size_t n = 1; n <= count; ++n) delete_keychain_item(keychain, KEYCHAIN_SERVICE, piece_account(n));
}

std::string marker(std::size_t count) { return str(PIECES_MARKER) + std::to_string(count); }

// Writes the pieces, then the marker that names them. On the first failure
// every piece is deleted again, so nothing half-written stays behind.
Status write_pieces(platform::Keychain& keychain, const std::vector<std::string_view>& pieces) {
    // The marker is written only after every piece, so a marker never names pieces that were not
    // stored.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Status written = write_keychain_item(keychain, KEYCHAIN_SERVICE, piece_account(i + 1), str(pieces[i]));
        if (!written) {
            delete_pieces(keychain, pieces.size());
            return written;
        }
    }
    Status written = write_keychain_item(keychain, KEYCHAIN_SERVICE, SESSION_ACCOUNT, marker(pieces.size()));
    if (!written) delete_pieces(keychain, pieces.size());
    return written;
}

}  // namespace

std::string piece_account(std::size_t number) { return str(SESSION_ACCOUNT) + "." + std::to_string(number); }

std::optional<std::size_t> parse_pieces_marker(std::string_view stored) {
    // Text after the prefix is required, so the bare prefix is not a marker.
    if (!stored.starts_with(PIECES_MARKER) || stored.size() == PIECES_MARKER.size()) return std::nullopt;
    std::string_view rest = stored.substr(PIECES_MARKER.size());
    // One leading "+" is accepted; a lone "+" is then empty and rejected on the next line.
    if (rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint64_t count = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Rejects the digit when count * 10 + digit would exceed UINT64_MAX, so a very long digit
        // run returns none instead of wrapping.
        if (count > (UINT64_MAX - digit) / 10) return std::nullopt;  // beyond 64 bits
        count = count * 10 + digit;
    }
    // Zero and counts above MAX_PIECES are not markers, so such text is loaded as a plain session.
    if (count < 1 || count > MAX_PIECES) return std::nullopt;
    return static_cast<std::size_t>(count);
}

std::optional<std::string> read_keychain_item(platform::Keychain& keychain, std::string_view service,
                                              std::string_view account) {
    auto read = keychain.read(str(service), str(account));
    if (!read || !read->has_value()) return std::nullopt;
    // Text that is not valid UTF-8 counts as no item, the same as a failed or empty read.
    if (!utf8::is_valid(**read)) return std::nullopt;
    return std::move(**read);
}

Status write_keychain_item(platform::Keychain& keychain, std::string_view service, std::string_view account,
                           const std::string& text) {
    return keychain.write(str(service), str(account), text);
}

void delete_keychain_item(platform::Keychain& keychain, std::string_view service, std::string_view account) {
    (void)keychain.remove(str(service), str(account));
}

bool read_session_piece(platform::Keychain& keychain, std::size_t number, std::string& joined) {
    auto piece = read_keychain_item(keychain, KEYCHAIN_SERVICE, piece_account(number));
    if (!piece) return false;
    joined += *piece;
    return true;
}

std::optional<std::string> load_session(platform::Keychain& keychain) {
    auto stored = read_keychain_item(keychain, KEYCHAIN_SERVICE, SESSION_ACCOUNT);
    if (!stored) return std::nullopt;
    const auto count = parse_pieces_marker(*stored);
    // Text that is not a marker is the session itself.
    if (!count) return stored;
    std::string joined;
    for (std::size_t n = 1; n <= *count; ++n)
        if (!read_session_piece(keychain, n, joined)) return std::nullopt;
    return joined;
}

Status save_session(platform::Keychain& keychain, const std::string& value) {
    // The old session, pieces included, is removed before anything is written, so a failed save
    // leaves nothing stored.
    delete_session(keychain);

    const std::vector<std::size_t> starts = utf8::char_starts(value);
    // starts holds one offset per character plus the end offset, so starts[chars] is the byte
    // length.
    const std::size_t chars = starts.size() - 1;
    if (chars <= PIECE_CHARS) {
        // A short value that reads as a marker would come back as a count of
        // pieces, not as itself: keep it as a single piece behind a marker.
        if (parse_pieces_marker(value)) return write_pieces(keychain, {value});
        return write_keychain_item(keychain, KEYCHAIN_SERVICE, SESSION_ACCOUNT, value);
    }

    // Rounds up: 2500 characters give 2 + 1 = 3 pieces, covering characters 0–999, 1000–1999 and
    // 2000–2499.
    const std::size_t count = chars / PIECE_CHARS + (chars % PIECE_CHARS ? 1 : 0);
    if (count > MAX_PIECES) return fail(str(SESSION_TOO_LONG));
    std::vector<std::string_view> pieces;
    pieces.reserve(count);
    const std::string_view text = value;
    for (std::size_t first = 0; first < chars; first += PIECE_CHARS) {
        const std::size_t last = std::min(first + PIECE_CHARS, chars);
        // Cutting at character start offsets keeps every piece valid UTF-8, which
        // read_keychain_item requires when loading.
        pieces.push_back(text.substr(starts[first], starts[last] - starts[first]));
    }
    return write_pieces(keychain, pieces);
}

void delete_session(platform::Keychain& keychain) {
    if (auto stored = read_keychain_item(keychain, KEYCHAIN_SERVICE, SESSION_ACCOUNT))
        if (auto count = parse_pieces_marker(*stored)) delete_pieces(keychain, *count);
    delete_keychain_item(keychain, KEYCHAIN_SERVICE, SESSION_ACCOUNT);
}

}  // namespace ruvo
