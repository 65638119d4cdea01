#pragma once
// The one credential kept beyond a run: the refresh token, in the keychain as
// generic-password items. A value longer than PIECE_CHARS characters is cut
// into numbered pieces ("session.1", "session.2", ...) and the main item then
// holds a marker that says how many there are.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view KEYCHAIN_SERVICE = "app.ruvo.screenruvo";
inline constexpr std::string_view SESSION_ACCOUNT = "session";
inline constexpr std::size_t PIECE_CHARS = 1000;  // Unicode scalar values, not bytes
inline constexpr std::size_t MAX_PIECES = 16;
inline constexpr std::string_view PIECES_MARKER = "ruvo-pieces:";
inline constexpr std::string_view SESSION_TOO_LONG = "The session is too long to save.";

// The stored refresh token, or none. Every keychain failure, a text that is
// not UTF-8 and a missing piece all count as no stored session.
std::optional<std::string> load_session(platform::Keychain& keychain);

// Replaces the stored session. The old one is deleted first, whatever happens
// next; a failed save leaves nothing stored. The error is the keychain's own
// text, or SESSION_TOO_LONG.
Status save_session(platform::Keychain& keychain, const std::string& value);

// Deletes the main item and the pieces its marker names. Errors are ignored.
void delete_session(platform::Keychain& keychain);

// The piece count when `stored` is a marker: the prefix, then an unsigned
// decimal number (one optional "+", leading zeros allowed) from 1 to MAX_PIECES.
std::optional<std::size_t> parse_pieces_marker(std::string_view stored);

// Item-level operations beneath the store.
std::optional<std::string> read_keychain_item(platform::Keychain& keychain, std::string_view service,
                                              std::string_view account);
Status write_keychain_item(platform::Keychain& keychain, std::string_view service, std::string_view account,
                           const std::string& text);
void delete_keychain_item(platform::Keychain& keychain, std::string_view service, std::string_view account);

// "session.N"
std::string piece_account(std::size_t number);

// Appends piece `number` to `joined`; false when that piece cannot be read.
bool read_session_piece(platform::Keychain& keychain, std::size_t number, std::string& joined);

}  // namespace ruvo
