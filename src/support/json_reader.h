#pragma once
// Strict JSON reading with the error texts of a serde-style reader.
//
// The reader builds a tree of the whole text and keeps what a streaming reader
// would have run into on the way: a syntax error stops the tree where it was
// met (the containers around it are marked as cut there), and problems that
// only a typed read notices (a number out of range, a lone surrogate escape,
// invalid UTF-8 in a string) stay attached to their value. The record helpers
// below walk the tree in text order, so a record reports the same first
// problem, with the same text and position, as a streaming reader would.
//
// Reading a record from an answer body (positions as "at line L column C"):
//
//   struct Tokens { std::string access; std::uint64_t expires_in = 0; };
//
//   JsonResult<Tokens> read_tokens(std::string_view body) {
//       static constexpr JsonFieldSpec kFields[] = {
//           {"access_token"}, {"expires_in"}};
//       JsonDocument doc = JsonDocument::read(body);
//       Tokens t;
//       JsonStatus st = read_json_struct(doc.root(), "Tokens", kFields, JsonMode::Text,
//           [&](std::size_t field, const JsonValue& v) -> JsonStatus {
//               if (field == 0) return assign(t.access, json_string(v));
//               return assign(t.expires_in, json_u64(v));
//           });
//       if (st) st = doc.finish();  // only whitespace may follow
//       if (!st) return st.error();  // st.error().with_position() for the text
//       return t;
//   }
//
// A whole text as one generic value (everything checked, duplicates kept):
//
//   JsonResult<JsonDocument> doc = parse_json(text);
//   if (!doc) return fail(doc.error().with_position());
//   const JsonValue* id = doc->root().find("id");  // the last member named id
//   if (id) { JsonResult<std::uint64_t> n = json_u64(*id); /* n.error().message */ }
//
// Values parsed before (command arguments) are read with JsonMode::Value: the
// same texts without positions.
//
// Differences from serde_json: nesting deeper than 127 levels is refused
// everywhere, also inside a member that a record skips (serde's skipping has
// no depth limit); and a text may hold 4096 values plus one for every 64 bytes
// of its length, so that the tree stays within a small multiple of the text
// ("too many values for a text of this size" where the reading stopped), unless
// the caller reads a file of its own with JsonValueLimit::None. No function
// here throws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ruvo {

// (line, column): lines count from 1; the column counts the bytes read on that
// line, so it is the column of the last byte the reader looked at (0 right
// after a line feed). Like a reader that pulls bytes from a stream, the reader
// has also looked at the byte after a number, and at the first byte of a
// container, when it reports a problem there.
using JsonPos = std::pair<std::size_t, std::size_t>;

struct JsonError {
    std::string message;
    std::optional<JsonPos> position;  // none when the reader does not know it

    // The message, then " at line {line} column {column}" when the position is known.
    std::string with_position() const;
};

template <class T>
class [[nodiscard]] JsonResult {
public:
    JsonResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    JsonResult(JsonError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const JsonError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, JsonError> v_;
};

template <>
class [[nodiscard]] JsonResult<void> {
public:
    JsonResult() = default;
    JsonResult(JsonError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const JsonError& error() const { return *error_; }

private:
    std::optional<JsonError> error_;
};

using JsonStatus = JsonResult<void>;

// Stores a read value into `target`, or passes the error on.
template <class T, class U>
JsonStatus assign(T& target, JsonResult<U>&& read) {
    if (!read) return read.error();
    target = std::move(read).value();
    return {};
}

// ---- the tree ------------------------------------------------------------------

// Which reader's rules a record helper follows (see read_json_struct).
enum class JsonMode { Text, Value };

// Number kinds as the reader keeps them: a non-negative integer that fits 64
// bits (UInt), a negative one that fits (Int), anything else (Float: a fraction,
// an exponent, "-0", or an integer beyond the 64-bit ranges). Broken: the text
// broke off inside this value; only its problem() is meaningful.
enum class JsonKind { Null, Bool, UInt, Int, Float, String, Array, Object, Broken };

struct JsonMember;
struct JsonBreak;

class JsonValue {
public:
    JsonValue();

    JsonKind kind() const { return kind_; }
    bool is_null() const { return kind_ == JsonKind::Null; }
    bool is_number() const {
        return kind_ == JsonKind::UInt || kind_ == JsonKind::Int || kind_ == JsonKind::Float;
    }

    // The plain contents; each is meaningful only for its kind (else false, 0, empty).
    bool as_bool() const { return bool_; }
    std::uint64_t as_uint() const { return kind_ == JsonKind::UInt ? number_.u : 0; }
    std::int64_t as_int() const { return kind_ == JsonKind::Int ? number_.i : 0; }
    double as_float() const { return kind_ == JsonKind::Float ? number_.f : 0; }
    const std::string& as_string() const;
    const std::vector<JsonValue>& items() const;     // Array
    const std::vector<JsonMember>& members() const;  // Object, in text order, duplicates kept

    // The last member named `key` (what a map built from the object would
    // hold), or null. Objects only.
    const JsonValue* find(std::string_view key) const;

    // Where a reader reports that this value has the wrong type or value: after
    // a string's closing quote, after a literal, after a number and the byte that
    // follows it, after a container's opening bracket.
    JsonPos position() const { return position_; }
    // After the value's first byte.
    JsonPos start_position() const { return start_; }
    // After a container's closing bracket, where a missing field or a short
    // array is reported; for other values the same as position().
    JsonPos end_position() const { return end_; }

    // What a typed read of this value meets before it can look at its type: the
    // syntax error of a broken value, or a problem only a typed read notices
    // (number out of range, lone surrogate escape, invalid UTF-8). Null if none.
    const JsonError* problem() const;
    // Containers: the syntax error met right after the last child (in place of
    // a further child or the closing bracket), or null.
    const JsonError* end_problem() const;
    // True when the text broke off somewhere inside this value.
    bool cut() const { return break_ != nullptr; }
    // What a reader that ignores this value reports: the first syntax error
    // inside it, worded as the ignoring reader words it.
    JsonStatus skip() const;
    // What a reader that keeps this value whole (as a generic value) reports:
    // the first problem inside it in text order, typed problems included.
    JsonStatus check() const;

private:
    friend class JsonParser;
    friend class JsonDocument;
    friend JsonResult<std::size_t> json_variant(const JsonValue&, std::span<const std::string_view>, JsonMode);

    JsonKind kind_ = JsonKind::Null;
    bool bool_ = false;
    union Number {
        std::uint64_t u;
        std::int64_t i;
        double f;
    };
    Number number_{};  // the member of the value's kind
    // A string's text, an array's items or an object's members; none for the
    // other kinds. Kept apart so that a number or a literal stays small, and
    // shared by copies (a value never changes once read).
    std::shared_ptr<const void> payload_;
    JsonPos position_{0, 0};
    JsonPos start_{0, 0};
    JsonPos end_{0, 0};
    std::shared_ptr<const JsonError> problem_;   // soft problem, or the break of a Broken value
    std::shared_ptr<const JsonBreak> break_;     // the text broke inside this value
    bool own_break_ = false;                     // ...right here, not inside a child
    char lead_ = 0;                              // the value's first byte
};

struct JsonMember {
    std::string key;
    // Where a reader reports the key as a duplicate: after the key, the
    // whitespace after it and the next byte (normally the colon).
    JsonPos key_position{0, 0};
    // A problem of the key itself that a typed read notices (lone surrogate,
    // invalid UTF-8), or null.
    std::shared_ptr<const JsonError> key_problem;
    JsonValue value;
};

// How many values a text may hold. Answers from elsewhere are held to their
// size (BySize): a dense text costs far more as a tree than as bytes. A file the
// program keeps for the user (state.json) is read whatever it holds (None):
// refusing it would throw the user's settings away, and the file's length,
// not a stranger, decides its cost.
enum class JsonValueLimit { BySize, None };

class JsonDocument {
public:
    // Reads a whole text. Never fails: every problem stays in the tree.
    static JsonDocument read(std::string_view text, JsonValueLimit limit = JsonValueLimit::BySize);

    const JsonValue& root() const { return root_; }
    // After the root value only JSON whitespace may follow: "trailing characters".
    JsonStatus finish() const;
    // The first problem anywhere, in text order, as a reader of a generic value
    // meets it (typed problems included, duplicate keys allowed), then finish().
    JsonStatus check() const;

private:
    friend class JsonParser;
    JsonValue root_;
    std::optional<JsonError> trailing_;
};

// Exactly one JSON value (RFC 8259), whitespace around it allowed: the
// document, or its first problem.
JsonResult<JsonDocument> parse_json(std::string_view text);

// ---- texts ---------------------------------------------------------------------

// How the reader names a value it did not expect: `string "abc"`, "integer `5`",
// "integer `-1`", "floating point `1.5`", "boolean `true`", "null", "map",
// "sequence".
std::string json_unexpected(const JsonValue& value);
// A string as the reader quotes it in that description (Rust debug quoting).
std::string json_debug_quote(std::string_view utf8);
// serde's list of choices: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string json_one_of(std::span<const std::string_view> names);

// "invalid type: {unexpected}, expected {expected}" at value.position().
JsonError json_invalid_type(const JsonValue& value, std::string_view expected);
// "invalid value: {unexpected}, expected {expected}" at value.position().
JsonError json_invalid_value(const JsonValue& value, std::string_view expected);
// "invalid length {length}, expected {expected}"
JsonError json_invalid_length(std::size_t length, std::string_view expected,
                              std::optional<JsonPos> at = std::nullopt);
// "missing field `{name}`"
JsonError json_missing_field(std::string_view name, std::optional<JsonPos> at = std::nullopt);
// "duplicate field `{name}`"
JsonError json_duplicate_field(std::string_view name, std::optional<JsonPos> at = std::nullopt);
// "unknown variant `{word}`, expected {one of names}"
JsonError json_unknown_variant(std::string_view word, std::span<const std::string_view> names,
                               std::optional<JsonPos> at = std::nullopt);

// ---- typed reads ---------------------------------------------------------------
// Each first reports the value's problem() if any, then a wrong kind ("invalid
// type"), then a number that does not fit ("invalid value"), with the value's
// position.

JsonResult<bool> json_bool(const JsonValue& value);                 // "a boolean"
JsonResult<std::string> json_string(const JsonValue& value);        // "a string"
JsonResult<std::uint64_t> json_u64(const JsonValue& value);         // "u64"
JsonResult<std::uint32_t> json_u32(const JsonValue& value);         // "u32"
JsonResult<std::int64_t> json_i64(const JsonValue& value);          // "i64"
JsonResult<double> json_f64(const JsonValue& value);                // "f64"; integers widen
// null gives none; anything else is read as a string.
JsonResult<std::optional<std::string>> json_optional_string(const JsonValue& value);

// The modes of the record helpers:
//  Text: reading the JSON text itself (positions known; an array longer than
//        the record fails with "trailing characters" at its first extra element).
//  Value: reading a value that was parsed before, as command arguments are
//        (no positions; a longer array fails with "invalid length {n}, expected
//        fewer elements in array").
// Both read members in text order and refuse a field given twice.

// How a record field may be left out.
//  Required: missing from an object or a short array is an error.
//  Optional: an optional value: may be missing from an object, not from an array.
//  Defaulted: takes its default when missing from an object or at the end of an array.
enum class JsonPresence { Required, Optional, Defaulted };

struct JsonFieldSpec {
    std::string_view name;
    JsonPresence presence = JsonPresence::Required;
};

// Called for each field present, in text order, with its index in `fields`.
using JsonFieldReader = std::function<JsonStatus(std::size_t field, const JsonValue& value)>;

// Reads a record "struct {name}" from an object (unknown members are skipped,
// a field given twice is "duplicate field", the first missing field in
// declaration order is "missing field") or, when accept_array, from an array of
// the fields by position (a short one is "invalid length {n}, expected struct
// {name} with {fields} elements"). Anything else: "invalid type: ..., expected
// struct {name}".
JsonStatus read_json_struct(const JsonValue& value, std::string_view name,
                            std::span<const JsonFieldSpec> fields, JsonMode mode,
                            const JsonFieldReader& read_field, bool accept_array = true);

// Reads a map (expected "a map"): each member in text order, duplicates included.
JsonStatus read_json_map(const JsonValue& value, JsonMode mode,
                         const std::function<JsonStatus(const std::string& key, const JsonValue& value)>& read_entry);

// Reads a sequence (expected "a sequence"): each item in order.
JsonStatus read_json_seq(const JsonValue& value, JsonMode mode,
                         const std::function<JsonStatus(const JsonValue& item)>& read_item);

// Reads one of a set of unit words (an enum written as its variant's name): its
// index in `names`, or "unknown variant `w`, expected one of ...". The form
// {"word": null} is taken too, as serde does. Value mode: anything else is
// "invalid type: ..., expected string or map"; Text mode: "expected value" (the
// position of a problem after the one member of {"word": null} is approximate).
JsonResult<std::size_t> json_variant(const JsonValue& value, std::span<const std::string_view> names,
                                     JsonMode mode);

}  // namespace ruvo
