#pragma once
// Decoding the named arguments of a page command. Each read gives the value or
// the complete rejection text: "invalid args `{key}` for command `{name}`: {why}".
#include <cstdint>
#include <optional>
#include <string>

#include "capture/capture_mode.h"
#include "capture/pending.h"
#include "platform/platform.h"
#include "state/pressed.h"
#include "support/json_reader.h"
#include "support/result.h"

namespace ruvo {

class CommandArgs {
public:
    CommandArgs(std::string command, const platform::Body& body);

    Result<std::uint64_t> u64(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::string> string(std::string_view key) const;
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<CaptureMode> capture_mode(std::string_view key) const;
    Result<Pressed> pressed(std::string_view key) const;
    Result<std::optional<Area>> optional_area(std::string_view key) const;

private:
    // The member's value; none when absent. An error for a raw body.
    Result<const JsonValue*> lookup(std::string_view key) const;
    Result<const JsonValue*> required(std::string_view key) const;
    Error invalid(std::string_view key, const std::string& why) const;

    std::string command_;
    const platform::Body& body_;
    std::optional<JsonDocument> doc_;
    std::optional<JsonError> parse_error_;
};

}  // namespace ruvo
