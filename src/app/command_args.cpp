/*
 * Decodes a page command's named arguments from its body. The constructor parses a JSON body once,
 * unless the body is raw, and keeps either the document or the parse error. Each typed reader goes
 * through lookup, where an absent key is allowed, or through required, where it is rejected. The
 * reader then converts the value with a json_* reader or a capture reader. Every failure becomes
 * the full rejection text built by invalid, naming both the key and the command.
 */
#include "app/command_args.h"

#include <array>

#include "capture/selection.h"

namespace ruvo {

// The body is parsed here so that all reads share one parse. A parse error is only reported when a
// key is read, so a command that reads no arguments never sees it.
CommandArgs::CommandArgs(std::string command, const platform::Body& body)
    : command_(std::move(command)), body_(body) {
    if (body_.raw) return;
    auto parsed = parse_json(body_.json);
    if (parsed) doc_ = std::move(*parsed);
    else parse_error_ = parsed.error();
}

Error CommandArgs::invalid(std::string_view key, const std::string& why) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + why);
}

Result<const JsonValue*> CommandArgs::lookup(std::string_view key) const {
    // Example for key "text" of command "set_watermark": "invalid args `text` for command
    // `set_watermark`: command set_watermark expected a value for key text but the IPC call used a
    // bytes payload".
    if (body_.raw)
        return invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                " but the IPC call used a bytes payload");
    if (parse_error_) return invalid(key, parse_error_->message);
    const JsonValue& root = doc_->root();
    // A body that parses to something other than an object, such as an array, counts as having no
    // members. Optional readers then get none, and required readers report the key as missing.
    if (root.kind() != JsonKind::Object) return static_cast<const JsonValue*>(nullptr);
    return root.find(key);
}

Result<const JsonValue*> CommandArgs::required(std::string_view key) const {
    auto v = lookup(key);
    // A successful lookup that yields a null pointer means the key is absent.
    if (v && !*v) return invalid(key, "command " + command_ + " missing required key " + std::string(key));
    return v;
}

template <class T>
static Result<T> unwrap(JsonResult<T>&& read, const std::function<Error(const std::string&)>& invalid) {
    if (!read) return invalid(read.error().message);
    return std::move(read).value();
}

Result<std::uint64_t> CommandArgs::u64(std::string_view key) const {
    auto v = required(key);
    // The error from required already carries the complete rejection text built by invalid, so it
    // is passed on rather than wrapped again.
    if (!v) return fail(v.error());
    return unwrap(json_u64(**v), [&](const std::string& why) { return invalid(key, why); });
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
    auto v = required(key);
    if (!v) return fail(v.error());
    return unwrap(json_bool(**v), [&](const std::string& why) { return invalid(key, why); });
}

Result<std::string> CommandArgs::string(std::string_view key) const {
    auto v = required(key);
    if (!v) return fail(v.error());
    return unwrap(json_string(**v), [&](const std::string& why) { return invalid(key, why); });
}

Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return fail(v.error());
    // An absent key gives an empty optional without calling the JSON reader.
    if (!*v) return std::optional<std::string>();
    return unwrap(json_optional_string(**v), [&](const std::string& why) { return invalid(key, why); });
}

Result<CaptureMode> CommandArgs::capture_mode(std::string_view key) const {
    auto v = required(key);
    if (!v) return fail(v.error());
    // The matched index is cast straight to CaptureMode, so this list must keep the enum's order:
    // "video" gives index 2.
    static constexpr std::array<std::string_view, 4> words = {"area", "full", "video", "annotate"};
    auto index = json_variant(**v, words, JsonMode::Value);
    if (!index) return invalid(key, index.error().message);
    return static_cast<CaptureMode>(*index);
}

Result<Pressed> CommandArgs::pressed(std::string_view key) const {
    auto v = required(key);
    if (!v) return fail(v.error());
    return unwrap(read_pressed(**v), [&](const std::string& why) { return invalid(key, why); });
}

Result<std::optional<Area>> CommandArgs::optional_area(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return fail(v.error());
    // An absent key reaches read_area_arg as a null pointer, and that reader decides what it
    // means.
    auto area = read_area_arg(*v);
    if (!area) return invalid(key, area.error().message);
    return *area;
}

}  // namespace ruvo
