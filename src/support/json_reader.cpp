// The parser: one pass over the bytes, building the tree and recording
// problems where a streaming reader would meet them. The byte accounting
// mirrors a reader over a byte stream: peeking at a byte counts as reading it,
// which is what positions are made of.
#include "support/json_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ruvo {

// A syntax error that stopped the text: its text for a typed read, and the
// text that a reader that ignores the value gives at the same place.
struct JsonBreak {
    // The error as a typed read reports it; `skipped` is the same break as a reader that ignores
    // the value reports it.
    JsonError error;
    JsonError skipped;
};

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kOutOfRange = "number out of range";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr int kDepthLimit = 128;
// Each value in the tree takes a few hundred bytes, while "1," takes two in the
// text: left alone, a dense text costs a hundred times its size. A text may
// hold this many values, plus one for every kBytesPerValue bytes; beyond that
// the reading stops, so the tree stays within a small multiple of the text.
constexpr std::size_t kValueAllowance = 4096;
// A 1,000,000-byte text may hold 4096 + 15625 = 19721 values.
constexpr std::size_t kBytesPerValue = 64;
constexpr std::string_view kTooManyValues = "too many values for a text of this size";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// overflow!(a * 10 + b, max)
bool overflows(std::uint64_t a, std::uint64_t b, std::uint64_t max) {
    // For the u64 maximum, max / 10 = 1844674407370955161 and max % 10 = 5: that a with b = 5
    // still fits, but with b = 6 it overflows.
    return a >= max / 10 && (a > max / 10 || b > max % 10);
}

// The powers 1e0 to 1e308 are parsed by strtod, so each is the correctly rounded double; 1e308 is
// the largest finite power of ten.
const std::array<double, 309>& pow10_table() {
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        for (int i = 0; i < 309; ++i) t[static_cast<std::size_t>(i)] = std::strtod(("1e" + std::to_string(i)).c_str(), nullptr);
        return t;
    }();
    return table;
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes one code point as 1 to 4 UTF-8 bytes; U+00E9 becomes 0xC3 0xA9.
void push_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Raw string bytes are copied without checks, so the whole decoded string is checked here. Lead
// bytes 0xC0 and 0xC1, overlong three- and four-byte forms, surrogates and values above U+10FFFF
// are rejected.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace

class JsonParser {
public:
    JsonParser(std::string_view text, JsonValueLimit limit)
        : s_(text),
          values_left_(limit == JsonValueLimit::None ? std::numeric_limits<std::size_t>::max()
                                                     : kValueAllowance + text.size() / kBytesPerValue) {
        // Newline offsets are collected in ascending order, so pos_of can binary-search them.
        for (std::size_t i = 0; i < s_.size(); ++i)
            if (s_[i] == '\n') newlines_.push_back(i);
    }

    JsonDocument run() {
        JsonDocument doc;
        doc.root_ = parse_value();
        if (!doc.root_.cut()) {
            // Trailing text is checked only after a whole root value; skip_ws returns a byte (>=
            // 0) when anything other than whitespace follows.
            if (skip_ws() >= 0) doc.trailing_ = JsonError{"trailing characters", pos()};
        }
        return doc;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;       // next byte to take
    std::size_t pulled_ = 0;  // bytes looked at so far (taken or peeked)
    std::vector<std::size_t> newlines_;
    int depth_left_ = kDepthLimit;
    // SIZE_MAX when there is no limit, so the countdown never reaches zero in practice.
    std::size_t values_left_;

    // ---- bytes and positions ----

    int peek() {
        if (i_ >= s_.size()) return -1;
        // pulled_ only grows, so positions name the farthest byte looked at, even if it was only
        // peeked.
        pulled_ = std::max(pulled_, i_ + 1);
        return static_cast<unsigned char>(s_[i_]);
    }
    void eat() { ++i_; }
    int next() {
        const int c = peek();
        if (c >= 0) ++i_;
        return c;
    }
    int skip_ws() {
        for (;;) {
            const int c = peek();
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
                eat();
            else
                return c;
        }
    }

    JsonPos pos_of(std::size_t index) const {
        index = std::min(index, s_.size());
        const auto it = std::lower_bound(newlines_.begin(), newlines_.end(), index);
        const std::size_t line = 1 + static_cast<std::size_t>(it - newlines_.begin());
        const std::size_t start = it == newlines_.begin() ? 0 : *(it - 1) + 1;
        return {line, index - start};
    }
    JsonPos pos() const { return pos_of(pulled_); }

    // ---- recording problems ----

    std::shared_ptr<const JsonBreak> make_break(std::string_view message, std::string_view skip_message = {}) {
        auto b = std::make_shared<JsonBreak>();
        b->error = JsonError{std::string(message), pos()};
        // With no separate skip message, both readers report the same text; both use the same
        // position.
        b->skipped = JsonError{skip_message.empty() ? std::string(message) : std::string(skip_message), pos()};
        return b;
    }
    // A break met after a problem that a typed read stops at first.
    static std::shared_ptr<const JsonBreak> typed_first(std::shared_ptr<const JsonBreak> b,
                                                        const std::shared_ptr<const JsonError>& problem) {
        // A typed read reports an earlier problem in the value instead of the break; the ignoring
        // reader's text stays that of the break.
        if (!problem) return b;
        auto both = std::make_shared<JsonBreak>(*b);
        both->error = *problem;
        return both;
    }
    std::shared_ptr<const JsonError> make_problem(std::string_view message, JsonPos at) {
        return std::make_shared<const JsonError>(JsonError{std::string(message), at});
    }

    JsonValue broken(JsonPos start, std::shared_ptr<const JsonBreak> b) {
        JsonValue v;
        v.kind_ = JsonKind::Broken;
        v.start_ = start;
        v.position_ = v.end_ = b->error.position.value_or(JsonPos{0, 0});
        // The aliasing constructor points problem_ at the break's own error and shares ownership
        // of the break, so nothing is copied.
        v.problem_ = std::shared_ptr<const JsonError>(b, &b->error);
        v.break_ = std::move(b);
        v.own_break_ = true;
        return v;
    }
    JsonValue broken(JsonPos start, std::string_view message, std::string_view skip_message = {}) {
        return broken(start, make_break(message, skip_message));
    }
    static void end_here(JsonValue& container, std::shared_ptr<const JsonBreak> b) {
        container.break_ = std::move(b);
        container.own_break_ = true;
    }

    // ---- values ----

    JsonValue parse_value() {
        const int c = skip_ws();
        // Every value counts, containers included. Once the allowance is used up, the next value
        // becomes a break and parsing stops there.
        JsonValue v = values_left_ == 0 ? broken(pos(), kTooManyValues) : (--values_left_, parse_value_at(c));
        // Recorded even for broken values; 0 at the end of the text.
        v.lead_ = c < 0 ? 0 : static_cast<char>(c);
        return v;
    }

    JsonValue parse_value_at(int c) {
        const JsonPos start = pos();
        switch (c) {
            case -1: return broken(start, kEofValue);
            // The first letter is taken here, and literal checks the rest: "nul" at the end of the
            // text fails with EOF, "nux" with expected ident.
            case 'n': eat(); return literal(start, "ull", JsonKind::Null, false);
            case 't': eat(); return literal(start, "rue", JsonKind::Bool, true);
            case 'f': eat(); return literal(start, "alse", JsonKind::Bool, false);
            case '-': eat(); return number(start, false);
            case '"': {
                eat();
                JsonValue v;
                v.start_ = start;
                auto text = std::make_shared<std::string>();
                // A string that ends badly becomes Broken. An earlier problem inside it, such as a
                // lone surrogate, is what a typed read reports first.
                if (auto b = parse_string(*text, v.problem_)) return broken(start, typed_first(std::move(b), v.problem_));
                v.kind_ = JsonKind::String;
                v.payload_ = std::move(text);
                v.position_ = v.end_ = pos();
                return v;
            }
            case '[': return array(start);
            case '{': return object(start);
            default:
                if (is_digit(c)) return number(start, true);
                return broken(start, kExpectedValue);
        }
    }

    JsonValue literal(JsonPos start, std::string_view rest, JsonKind kind, bool value) {
        for (char expected : rest) {
            const int c = next();
            if (c < 0) return broken(start, kEofValue);
            if (c != static_cast<unsigned char>(expected)) return broken(start, "expected ident");
        }
        JsonValue v;
        v.kind_ = kind;
        v.bool_ = value;
        v.start_ = start;
        v.position_ = v.end_ = pos();
        return v;
    }

    // ---- numbers: the streaming reader's algorithm, kinds and rounding ----

    struct NumberState {
        std::shared_ptr<const JsonError> problem;
        std::shared_ptr<const JsonBreak> brk;
    };

    void out_of_range(NumberState& st) {
        if (!st.problem) st.problem = make_problem(kOutOfRange, pos());
    }

    // Scales the significand by a power of ten from the table. Exponents of magnitude 309 or more
    // first divide by 1e308 and add 308 until they fit, or until the value reaches zero. A
    // positive exponent beyond the table is out of range. Example: 1e-400 divides once to exponent
    // -92, then by 1e92.
    double from_parts(NumberState& st, bool positive, std::uint64_t significand, std::int64_t exponent) {
        const auto& pow10 = pow10_table();
        double f = static_cast<double>(significand);
        for (;;) {
            const std::uint64_t mag = static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent);
            if (mag < pow10.size()) {
                if (exponent >= 0) {
                    f *= pow10[mag];
                    if (std::isinf(f)) {
                        out_of_range(st);
                        return positive ? f : -f;
                    }
                } else {
                    f /= pow10[mag];
                }
                break;
            }
            // A zero significand stays zero whatever the exponent: "0e999" is just 0.
            if (f == 0.0) break;
            if (exponent >= 0) {
                out_of_range(st);
                // Records the problem and returns an infinity of the right sign.
                return positive ? HUGE_VAL : -HUGE_VAL;
            }
            f /= 1e308;
            exponent += 308;
        }
        return positive ? f : -f;
    }

    double parse_exponent(NumberState& st, bool positive, std::uint64_t significand, std::int64_t starting_exp) {
        eat();  // 'e' or 'E'
        bool positive_exp = true;
        const int sign = peek();
        if (sign == '+') {
            eat();
        } else if (sign == '-') {
            eat();
            positive_exp = false;
        }
        const int first = next();
        if (first < 0) {
            st.brk = make_break(kEofValue, kInvalidNumber);
            return 0;
        }
        if (!is_digit(first)) {
            st.brk = make_break(kInvalidNumber);
            return 0;
        }
        std::int64_t exp = first - '0';
        for (int c = peek(); is_digit(c); c = peek()) {
            eat();
            const int digit = c - '0';
            // Exponent digits are collected only up to the i32 maximum.
            if (overflows(static_cast<std::uint64_t>(exp), static_cast<std::uint64_t>(digit),
                          static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))) {
                // The exponent does not fit: zero, or out of range.
                if (significand != 0 && positive_exp) out_of_range(st);
                while (is_digit(peek())) eat();
                // Past that, the value is ±0. A nonzero significand with a positive exponent also
                // records out of range, so a typed read fails.
                return positive ? 0.0 : -0.0;
            }
            exp = exp * 10 + digit;
        }
        const std::int64_t lo = std::numeric_limits<std::int32_t>::min();
        const std::int64_t hi = std::numeric_limits<std::int32_t>::max();
        // Clamping keeps the combined exponent in the i32 range; from_parts then decides between
        // zero, a finite value and out of range.
        const std::int64_t final_exp = std::clamp(positive_exp ? starting_exp + exp : starting_exp - exp, lo, hi);
        return from_parts(st, positive, significand, final_exp);
    }

    double parse_decimal(NumberState& st, bool positive, std::uint64_t significand, std::int64_t exp_before_point) {
        eat();  // '.'
        std::int64_t exp_after_point = 0;
        for (int c = peek(); is_digit(c); c = peek()) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
                // Further digits cannot change the value.
                while (is_digit(peek())) eat();
                const int after = peek();
                if (after == 'e' || after == 'E')
                    return parse_exponent(st, positive, significand, exp_before_point + exp_after_point);
                return from_parts(st, positive, significand, exp_before_point + exp_after_point);
            }
            eat();
            significand = significand * 10 + digit;
            --exp_after_point;
        }
        // "1." with no digit after the point fails: at end of text with the EOF text for typed
        // reads, otherwise as an invalid number.
        if (exp_after_point == 0) {
            const int c = peek();
            st.brk = c < 0 ? make_break(kEofValue, kInvalidNumber) : make_break(kInvalidNumber);
            return 0;
        }
        const int c = peek();
        if (c == 'e' || c == 'E') return parse_exponent(st, positive, significand, exp_before_point + exp_after_point);
        return from_parts(st, positive, significand, exp_before_point + exp_after_point);
    }

    // Digits past the u64 range add to the exponent instead of the significand.
    // "18446744073709551616" keeps 1844674407370955161 with exponent 1, about
    // 1.8446744073709552e19.
    double parse_long_integer(NumberState& st, bool positive, std::uint64_t significand) {
        std::int64_t exponent = 0;
        for (;;) {
            const int c = peek();
            if (is_digit(c)) {
                eat();
                ++exponent;
            } else if (c == '.') {
                return parse_decimal(st, positive, significand, exponent);
            } else if (c == 'e' || c == 'E') {
                return parse_exponent(st, positive, significand, exponent);
            } else {
                return from_parts(st, positive, significand, exponent);
            }
        }
    }

    JsonValue number(JsonPos start, bool positive) {
        NumberState st;
        JsonValue v;
        v.start_ = start;
        const int first = next();
        if (first < 0) return broken(start, kEofValue, kInvalidNumber);
        bool is_float = false;
        double f = 0;
        std::uint64_t significand = 0;
        if (first == '0') {
            // A leading zero may not be followed by a digit: "01" fails, while "0", "0.5" and
            // "0e1" go on.
            if (is_digit(peek())) return broken(start, kInvalidNumber);
        } else if (is_digit(first)) {
            significand = static_cast<std::uint64_t>(first - '0');
            for (int c = peek(); is_digit(c); c = peek()) {
                const auto digit = static_cast<std::uint64_t>(c - '0');
                // The first digit that would overflow u64 switches to floating point;
                // "18446744073709551616" gets there at its last digit.
                if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
                    is_float = true;
                    f = parse_long_integer(st, positive, significand);
                    break;
                }
                eat();
                significand = significand * 10 + digit;
            }
        } else {
            return broken(start, kInvalidNumber);
        }
        if (!is_float) {
            const int c = peek();
            if (c == '.') {
                is_float = true;
                f = parse_decimal(st, positive, significand, 0);
            } else if (c == 'e' || c == 'E') {
                is_float = true;
                f = parse_exponent(st, positive, significand, 0);
            }
        }
        // A break ends the number here; a problem recorded earlier is what a typed read reports
        // first.
        if (st.brk) return broken(start, typed_first(st.brk, st.problem));
        if (is_float) {
            v.kind_ = JsonKind::Float;
            v.number_.f = f;
        } else if (positive) {
            v.kind_ = JsonKind::UInt;
            v.number_.u = significand;
        } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
            // "-0" and integers below the 64-bit range are floats.
            v.kind_ = JsonKind::Float;
            v.number_.f = -static_cast<double>(significand);
        } else {
            v.kind_ = JsonKind::Int;
            // -2^63 cannot come from negating a positive i64, so it is written out.
            v.number_.i = significand == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                             : -static_cast<std::int64_t>(significand);
        }
        v.problem_ = std::move(st.problem);
        v.position_ = v.end_ = pos();
        return v;
    }

    // ---- strings ----

    // Four hex digits after "\u", taken. -1 and a break when they are not there.
    int hex4(std::shared_ptr<const JsonBreak>& brk) {
        int value = 0;
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
            const int c = next();
            if (c < 0) {
                brk = make_break(kEofString);
                return -1;
            }
            const int h = hex_value(c);
            if (h < 0) ok = false;
            value = value * 16 + std::max(h, 0);
        }
        if (!ok) {
            brk = make_break("invalid escape");
            return -1;
        }
        return value;
    }

    // Looks ahead without taking anything and without moving pulled_, so positions stay as they
    // were.
    int raw_hex4(std::size_t at) const {
        if (at + 4 > s_.size()) return -1;
        int value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int h = hex_value(static_cast<unsigned char>(s_[at + k]));
            if (h < 0) return -1;
            value = value * 16 + h;
        }
        return value;
    }

    // After the opening quote, up to and including the closing one. Returns the
    // break when the string does not end well; `problem` gets the first problem
    // that only a typed read notices.
    std::shared_ptr<const JsonBreak> parse_string(std::string& out, std::shared_ptr<const JsonError>& problem) {
        // Only the first problem in a string is kept.
        auto note = [&](std::string_view message, JsonPos at) {
            if (!problem) problem = make_problem(message, at);
        };
        for (;;) {
            const int c = next();
            if (c < 0) return make_break(kEofString);
            if (c == '"') break;
            // A raw byte below 0x20 ends the string with a break; only escapes may carry such
            // characters.
            if (c < 0x20) return make_break("control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            const int e = next();
            switch (e) {
                case -1: return make_break(kEofString);
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    std::shared_ptr<const JsonBreak> brk;
                    const int n = hex4(brk);
                    if (brk) return brk;
                    // A trailing surrogate on its own is a problem for typed reads and becomes
                    // U+FFFD.
                    if (n >= 0xDC00 && n <= 0xDFFF) {
                        note("lone leading surrogate in hex escape", pos());
                        out += "\xEF\xBF\xBD";
                    } else if (n >= 0xD800 && n <= 0xDBFF) {
                        // A typed read wants "\u" and a trailing surrogate next; an
                        // ignoring reader takes whatever follows as usual.
                        if (i_ < s_.size() && s_[i_] != '\\') {
                            note("unexpected end of hex escape", pos_of(i_ + 1));
                        } else if (i_ + 1 < s_.size() && s_[i_ + 1] != 'u') {
                            note("unexpected end of hex escape", pos_of(i_ + 2));
                        } else if (i_ + 1 < s_.size()) {
                            const int n2 = raw_hex4(i_ + 2);
                            if (n2 >= 0xDC00 && n2 <= 0xDFFF) {
                                for (int k = 0; k < 6; ++k) next();
                                push_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(n) - 0xD800) << 10) +
                                                   (static_cast<std::uint32_t>(n2) - 0xDC00));
                                break;
                            }
                            // When the next escape does not have four hex digits, nothing is noted
                            // here; the loop meets that escape next and breaks on it.
                            if (n2 >= 0) note("lone leading surrogate in hex escape", pos_of(i_ + 6));
                        }
                        out += "\xEF\xBF\xBD";
                    } else {
                        push_utf8(out, static_cast<std::uint32_t>(n));
                    }
                    break;
                }
                default: return make_break("invalid escape");
            }
        }
        // Checked once, at the end, and only if nothing was noted earlier, so the first problem in
        // the text wins.
        if (!problem && !valid_utf8(out)) note("invalid unicode code point", pos());
        return nullptr;
    }

    // ---- containers ----

    // Marks `container` as cut by the break inside its last child.
    static void inherit_break(JsonValue& container, const JsonValue& child) { container.break_ = child.break_; }

    // Parses an array, one level deeper. At the depth limit the array records a break without
    // taking the '[', and every exit restores the depth.
    JsonValue array(JsonPos start) {
        JsonValue v;
        v.kind_ = JsonKind::Array;
        v.start_ = v.position_ = v.end_ = start;
        auto items = std::make_shared<std::vector<JsonValue>>();
        v.payload_ = items;
        // With a limit of 128, 127 nested containers parse and the 128th records the break.
        if (--depth_left_ == 0) {
            ++depth_left_;
            end_here(v, make_break("recursion limit exceeded"));
            return v;
        }
        eat();  // '['
        int c = skip_ws();
        if (c == ']') {
            eat();
        } else if (c < 0) {
            end_here(v, make_break(kEofList));
        } else {
            for (;;) {
                items->push_back(parse_value());
                // A cut child ends the array too. The array shares the child's break without
                // owning it, so check and end_problem do not report it a second time.
                if (items->back().cut()) {
                    inherit_break(v, items->back());
                    break;
                }
                c = skip_ws();
                if (c == ',') {
                    eat();
                    c = skip_ws();
                    if (c == ']') {
                        // "[1,]": a typed read reports the trailing comma, an ignoring reader
                        // reports expected value.
                        end_here(v, make_break("trailing comma", kExpectedValue));
                        break;
                    }
                    continue;
                }
                if (c == ']') {
                    eat();
                } else {
                    end_here(v, make_break(c < 0 ? kEofList : "expected `,` or `]`"));
                }
                break;
            }
        }
        ++depth_left_;
        // A cut container keeps end_ at its start.
        if (!v.cut()) v.end_ = pos();
        return v;
    }

    JsonValue object(JsonPos start) {
        JsonValue v;
        v.kind_ = JsonKind::Object;
        v.start_ = v.position_ = v.end_ = start;
        auto members = std::make_shared<std::vector<JsonMember>>();
        v.payload_ = members;
        if (--depth_left_ == 0) {
            ++depth_left_;
            end_here(v, make_break("recursion limit exceeded"));
            return v;
        }
        eat();  // '{'
        int c = skip_ws();
        if (c == '}') {
            eat();
        } else if (c < 0) {
            end_here(v, make_break(kEofObject));
        } else if (c != '"') {
            end_here(v, make_break(kKeyMustBeString));
        } else {
            for (;;) {
                // c is the opening quote of a key
                eat();
                JsonMember m;
                // A key that ends badly ends the object; an earlier problem in the key is what a
                // typed read reports first.
                if (auto b = parse_string(m.key, m.key_problem)) {
                    end_here(v, typed_first(std::move(b), m.key_problem));
                    break;
                }
                c = skip_ws();
                // Taken after the peek, so it names the byte after the key, which is the ':' in
                // well-formed text.
                m.key_position = pos();
                if (c == ':') {
                    eat();
                    m.value = parse_value();
                } else {
                    // A missing ':' still records the member, with a Broken value that cuts the
                    // object.
                    m.value = broken(pos(), c < 0 ? kEofObject : "expected `:`");
                }
                members->push_back(std::move(m));
                if (members->back().value.cut()) {
                    inherit_break(v, members->back().value);
                    break;
                }
                c = skip_ws();
                if (c == ',') {
                    eat();
                    c = skip_ws();
                    if (c == '"') continue;
                    if (c == '}')
                        end_here(v, make_break("trailing comma", kKeyMustBeString));
                    else if (c < 0)
                        end_here(v, make_break(kEofValue, kEofObject));
                    else
                        end_here(v, make_break(kKeyMustBeString));
                } else if (c == '}') {
                    eat();
                } else {
                    end_here(v, make_break(c < 0 ? kEofObject : "expected `,` or `}`"));
                }
                break;
            }
        }
        ++depth_left_;
        if (!v.cut()) v.end_ = pos();
        return v;
    }
};

// ---- JsonValue, JsonDocument ----

JsonValue::JsonValue() = default;

// Searches from the back, so among repeated keys the last one wins.
const JsonValue* JsonValue::find(std::string_view key) const {
    const auto& all = members();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->key == key) return &it->value;
    return nullptr;
}

const std::string& JsonValue::as_string() const {
    // Allocated once and never freed, so the reference returned for the wrong kind stays valid for
    // the whole run.
    static const std::string* const none = new std::string();
    return kind_ == JsonKind::String ? *static_cast<const std::string*>(payload_.get()) : *none;
}

const std::vector<JsonValue>& JsonValue::items() const {
    static const std::vector<JsonValue>* const none = new std::vector<JsonValue>();
    return kind_ == JsonKind::Array ? *static_cast<const std::vector<JsonValue>*>(payload_.get()) : *none;
}

const std::vector<JsonMember>& JsonValue::members() const {
    static const std::vector<JsonMember>* const none = new std::vector<JsonMember>();
    return kind_ == JsonKind::Object ? *static_cast<const std::vector<JsonMember>*>(payload_.get()) : *none;
}

const JsonError* JsonValue::problem() const { return problem_.get(); }

const JsonError* JsonValue::end_problem() const {
    // Only a break this container recorded itself; a Broken value reports its own break through
    // problem().
    if (!own_break_ || kind_ == JsonKind::Broken) return nullptr;
    return &break_->error;
}

JsonStatus JsonValue::skip() const {
    if (!break_) return {};
    return break_->skipped;
}

// Reports the first problem in text order: the value's own problem, then its items or members
// depth-first, then its own break, which lies at its end.
JsonStatus JsonValue::check() const {
    if (problem_) return *problem_;
    for (const JsonValue& item : items())
        if (JsonStatus st = item.check(); !st) return st;
    for (const JsonMember& m : members()) {
        if (m.key_problem) return *m.key_problem;
        if (JsonStatus st = m.value.check(); !st) return st;
    }
    if (own_break_) return break_->error;
    return {};
}

std::string JsonError::with_position() const {
    if (!position) return message;
    return message + " at line " + std::to_string(position->first) + " column " + std::to_string(position->second);
}

JsonDocument JsonDocument::read(std::string_view text, JsonValueLimit limit) { return JsonParser(text, limit).run(); }

JsonStatus JsonDocument::finish() const {
    if (trailing_) return *trailing_;
    return {};
}

JsonStatus JsonDocument::check() const {
    if (JsonStatus st = root_.check(); !st) return st;
    return finish();
}

// Rejects any recorded problem, break or trailing text, and returns the tree only when the whole
// text is valid.
JsonResult<JsonDocument> parse_json(std::string_view text) {
    JsonDocument doc = JsonDocument::read(text);
    if (JsonStatus st = doc.check(); !st) return st.error();
    return doc;
}

}  // namespace ruvo
