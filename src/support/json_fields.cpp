// Typed reads and the record helpers: they walk the tree in text order and
// report the first problem a streaming reader would meet.
#include <limits>

#include "support/json_reader.h"

namespace ruvo {

namespace {

// In Value mode errors drop their position and carry only the message; in Text mode the position
// stays.
JsonError in_mode(JsonError e, JsonMode mode) {
    if (mode == JsonMode::Value) e.position.reset();
    return e;
}

// After the last child a reader looked at: the break that stopped the text
// there, if the container is cut.
std::optional<JsonError> after_children(const JsonValue& v) {
    // A break that the container recorded itself gives its typed text. Otherwise a cut container
    // reports the text an ignoring reader gives, which fits when its last child was skipped
    // instead of read.
    if (const JsonError* e = v.end_problem()) return *e;
    if (v.cut()) return v.skip().error();
    return std::nullopt;
}

}  // namespace

JsonResult<bool> json_bool(const JsonValue& value) {
    // Each typed read first returns a problem recorded in the value itself, before it looks at the
    // kind.
    if (const JsonError* p = value.problem()) return *p;
    if (value.kind() == JsonKind::Bool) return value.as_bool();
    return json_invalid_type(value, "a boolean");
}

JsonResult<std::string> json_string(const JsonValue& value) {
    if (const JsonError* p = value.problem()) return *p;
    if (value.kind() == JsonKind::String) return value.as_string();
    return json_invalid_type(value, "a string");
}

JsonResult<std::uint64_t> json_u64(const JsonValue& value) {
    if (const JsonError* p = value.problem()) return *p;
    if (value.kind() == JsonKind::UInt) return value.as_uint();
    // A negative integer is a number of the wrong value, not of the wrong type, so it gets the
    // invalid-value error.
    if (value.kind() == JsonKind::Int) return json_invalid_value(value, "u64");
    return json_invalid_type(value, "u64");
}

JsonResult<std::uint32_t> json_u32(const JsonValue& value) {
    if (const JsonError* p = value.problem()) return *p;
    if (value.kind() == JsonKind::UInt) {
        // 4294967295 fits; 4294967296 is a UInt over the limit and fails as an invalid value.
        if (value.as_uint() <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<std::uint32_t>(value.as_uint());
        return json_invalid_value(value, "u32");
    }
    if (value.kind() == JsonKind::Int) return json_invalid_value(value, "u32");
    return json_invalid_type(value, "u32");
}

JsonResult<std::int64_t> json_i64(const JsonValue& value) {
    if (const JsonError* p = value.problem()) return *p;
    if (value.kind() == JsonKind::Int) return value.as_int();
    if (value.kind() == JsonKind::UInt) {
        // A UInt above 9223372036854775807 is valid JSON but does not fit an i64.
        if (value.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value.as_uint());
        return json_invalid_value(value, "i64");
    }
    return json_invalid_type(value, "i64");
}

JsonResult<double> json_f64(const JsonValue& value) {
    if (const JsonError* p = value.problem()) return *p;
    switch (value.kind()) {
        // Integers above 2^53 are rounded to the nearest double.
        case JsonKind::UInt: return static_cast<double>(value.as_uint());
        case JsonKind::Int: return static_cast<double>(value.as_int());
        case JsonKind::Float: return value.as_float();
        default: return json_invalid_type(value, "f64");
    }
}

JsonResult<std::optional<std::string>> json_optional_string(const JsonValue& value) {
    if (const JsonError* p = value.problem()) return *p;
    // A null means absent; any other kind goes through json_string and keeps its error.
    if (value.is_null()) return std::optional<std::string>();
    auto s = json_string(value);
    if (!s) return s.error();
    return std::optional<std::string>(std::move(s).value());
}

// Reads a record from an object by key, or, when accept_array is set, from an array by position.
// read_field receives the field's index in `fields`. Members with unknown keys are skipped, a
// repeated known key fails, and a required field still unseen once the object has ended whole
// fails at the object's end.
JsonStatus read_json_struct(const JsonValue& value, std::string_view name, std::span<const JsonFieldSpec> fields,
                            JsonMode mode, const JsonFieldReader& read_field, bool accept_array) {
    if (const JsonError* p = value.problem()) return in_mode(*p, mode);
    const std::string expected = "struct " + std::string(name);

    if (value.kind() == JsonKind::Object) {
        std::vector<bool> seen(fields.size(), false);
        for (const JsonMember& m : value.members()) {
            if (m.key_problem) return in_mode(*m.key_problem, mode);
            std::size_t index = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == m.key) index = i;
            if (index == fields.size()) {
                // An unknown member is only skipped; it fails only when the text breaks inside it.
                if (JsonStatus st = m.value.skip(); !st) return in_mode(st.error(), mode);
                continue;
            }
            if (seen[index]) return in_mode(json_duplicate_field(m.key, m.key_position), mode);
            seen[index] = true;
            if (JsonStatus st = read_field(index, m.value); !st) return in_mode(st.error(), mode);
        }
        // Missing fields are checked only once the object is known to be whole, so a cut text
        // reports its break rather than a missing field.
        if (auto e = after_children(value)) return in_mode(*e, mode);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!seen[i] && fields[i].presence == JsonPresence::Required)
                return in_mode(json_missing_field(fields[i].name, value.end_position()), mode);
        return {};
    }

    if (value.kind() == JsonKind::Array && accept_array) {
        const auto& items = value.items();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Each spec takes the item at the same index; when there is none, the array has ended
            // early.
            if (i < items.size()) {
                if (JsonStatus st = read_field(i, items[i]); !st) return in_mode(st.error(), mode);
                continue;
            }
            if (auto e = after_children(value)) return in_mode(*e, mode);
            // A Defaulted field may be absent at the end; an absent Required one fails with the
            // count of fields read so far, at the array's end.
            if (fields[i].presence == JsonPresence::Defaulted) continue;
            return in_mode(json_invalid_length(i, expected + " with " + std::to_string(fields.size()) + " elements",
                                               value.end_position()),
                           mode);
        }
        // Extra items: Value mode reports the actual length, and Text mode reports trailing
        // characters at the first extra item.
        if (items.size() > fields.size()) {
            if (mode == JsonMode::Value) return json_invalid_length(items.size(), "fewer elements in array");
            return JsonError{"trailing characters", items[fields.size()].start_position()};
        }
        if (auto e = after_children(value)) return in_mode(*e, mode);
        return {};
    }

    return in_mode(json_invalid_type(value, expected), mode);
}

JsonStatus read_json_map(const JsonValue& value, JsonMode mode,
                         const std::function<JsonStatus(const std::string&, const JsonValue&)>& read_entry) {
    if (const JsonError* p = value.problem()) return in_mode(*p, mode);
    if (value.kind() != JsonKind::Object) return in_mode(json_invalid_type(value, "a map"), mode);
    for (const JsonMember& m : value.members()) {
        if (m.key_problem) return in_mode(*m.key_problem, mode);
        if (JsonStatus st = read_entry(m.key, m.value); !st) return in_mode(st.error(), mode);
    }
    if (auto e = after_children(value)) return in_mode(*e, mode);
    return {};
}

JsonStatus read_json_seq(const JsonValue& value, JsonMode mode,
                         const std::function<JsonStatus(const JsonValue&)>& read_item) {
    if (const JsonError* p = value.problem()) return in_mode(*p, mode);
    if (value.kind() != JsonKind::Array) return in_mode(json_invalid_type(value, "a sequence"), mode);
    for (const JsonValue& item : value.items())
        if (JsonStatus st = read_item(item); !st) return in_mode(st.error(), mode);
    if (auto e = after_children(value)) return in_mode(*e, mode);
    return {};
}

// Returns the index in `names` of the variant the value names, or an unknown-variant error that
// lists all the names.
JsonResult<std::size_t> json_variant(const JsonValue& value, std::span<const std::string_view> names,
                                     JsonMode mode) {
    auto lookup = [&](const std::string& word, std::optional<JsonPos> at) -> JsonResult<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == word) return i;
        return in_mode(json_unknown_variant(word, names, at), mode);
    };

    if (mode == JsonMode::Text) {
        // A text reader takes a string, or an object of one member whose value
        // is null; at any other first byte it expects a value.
        if (value.lead_ == '"') {
            if (const JsonError* p = value.problem()) return *p;
            return lookup(value.as_string(), value.position());
        }
        if (value.kind() != JsonKind::Object) return JsonError{"expected value", value.start_position()};
        // "{}" names no variant, so the error lands at its end, or at the break when the object is
        // cut.
        if (value.members().empty()) {
            if (auto e = after_children(value)) return *e;
            return JsonError{"expected value", value.end_position()};
        }
        const JsonMember& m = value.members().front();
        if (m.key_problem) return *m.key_problem;
        auto index = lookup(m.key, m.key_position);
        if (!index) return index;
        if (const JsonError* p = m.value.problem()) return *p;
        if (!m.value.is_null()) return json_invalid_type(m.value, "unit");
        // Anything after that one member: the position is approximate here.
        if (value.members().size() > 1) return JsonError{"expected value", value.members()[1].key_position};
        if (auto e = after_children(value)) return *e;
        return index;
    }

    if (const JsonError* p = value.problem()) return *p;
    // In Value mode the lookup gets no position, so an unknown name fails without one.
    if (value.kind() == JsonKind::String) return lookup(value.as_string(), std::nullopt);
    if (value.kind() == JsonKind::Object) {
        // In Value mode an object must have exactly one member; "{}" and "{"A":null,"B":null}"
        // both fail here.
        if (value.members().size() != 1) return JsonError{"invalid value: map, expected map with a single key", {}};
        const JsonMember& m = value.members().front();
        auto index = lookup(m.key, std::nullopt);
        if (!index) return index;
        if (!m.value.is_null()) return in_mode(json_invalid_type(m.value, "unit"), mode);
        return index;
    }
    return in_mode(json_invalid_type(value, "string or map"), mode);
}

}  // namespace ruvo
