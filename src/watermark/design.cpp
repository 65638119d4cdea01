/*
 * Stores the watermark design as watermark.json, with an optional watermark.png, in the data
 * directory. save_watermark runs every check (text length, logo size and type, stamp size, header
 * dimensions, a full decode) before it creates the directory or writes anything. read_design turns
 * any read or parse failure into the empty Design. design_to_json writes the two fields that
 * read_design reads back.
 */
#include "watermark/design.h"

#include "support/file_read.h"
#include "support/file_write.h"
#include "support/json_reader.h"
#include "support/json_writer.h"
#include "support/png.h"

namespace ruvo {

namespace {

// Characters as Unicode scalar values: every byte that does not continue a
// UTF-8 sequence starts one.
std::size_t count_characters(std::string_view utf8) {
    std::size_t n = 0;
    // "é" (C3 A9) counts as 1, and a stray continuation byte counts as 0.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string design_to_json(const Design& design) {
    std::string out = "{\"text\":";
    append_json_string(out, design.text);
    out += ",\"logo\":";
    if (design.logo) append_json_string(out, *design.logo);
    else out += "null";
    out += "}";
    return out;
}

bool stamp_too_large(const StampBytes& stamp) {
    const auto size = png_header_size(stamp);
    // When the header size cannot be had, this gives false, and the full decode in save_watermark
    // decides instead.
    return size && (size->width > MAX_STAMP_SIDE || size->height > MAX_STAMP_SIDE);
}

Status save_watermark(const std::filesystem::path& data_dir, const Design& design,
                      const std::optional<StampBytes>& stamp) {
    // The limit is in characters, not bytes, so 80 two-byte characters (160 bytes) pass.
    if (count_characters(design.text) > MAX_WATERMARK_TEXT)
        return fail("The watermark text can be at most " + std::to_string(MAX_WATERMARK_TEXT) + " characters.");
    if (design.logo && design.logo->size() > MAX_LOGO_URL)
        return fail("That logo file is too large. Please use one under 2 MB.");
    // The ';' in each prefix keeps, for example, "data:image/pngx" out. Only the prefix is
    // checked; the data itself is not decoded.
    if (design.logo && !starts_with(*design.logo, "data:image/png;") && !starts_with(*design.logo, "data:image/jpeg;"))
        return fail("The logo must be a PNG or JPEG picture.");
    if (stamp && stamp->size() > MAX_STAMP_BYTES) return fail("The watermark is too large.");
    if (stamp) {
        if (stamp_too_large(*stamp)) return fail("The logo is too large: at most 4096 × 4096 pixels.");
        // The decoder holds to the same limit for a file whose header the
        // check above does not read.
        auto picture = decode_png_rgba(*stamp, MAX_STAMP_SIDE);
        // The decoder's own error text is what the caller shows.
        if (!picture) return fail(picture.error());
        if (picture->width == 0 || picture->height == 0) return fail("The watermark is empty.");
    }
    if (auto made = create_private_dir(data_dir); !made) return made;
    // The design file is replaced before the stamp, so when the stamp write fails, its error is
    // returned with the new design already on disk.
    if (auto written = replace_file(data_dir / WATERMARK_JSON, design_to_json(design)); !written) return written;
    if (stamp) {
        std::string_view bytes(reinterpret_cast<const char*>(stamp->data()), stamp->size());
        return replace_file(data_dir / WATERMARK_PNG, bytes);
    }
    std::error_code ignored;
    // Without a stamp, any old PNG is removed. Errors, including its absence, are ignored.
    std::filesystem::remove(data_dir / WATERMARK_PNG, ignored);
    return {};
}

Design read_design(const std::filesystem::path& data_dir) {
    // Missing, a directory in its place, no permission: all the empty design.
    auto bytes = read_file_bytes(data_dir / WATERMARK_JSON);
    // Any read failure gives the empty design.
    if (!bytes) return {};
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    JsonDocument doc = JsonDocument::read(text);
    static constexpr JsonFieldSpec fields[] = {{"text", JsonPresence::Defaulted}, {"logo", JsonPresence::Defaulted}};
    Design design;
    JsonStatus st = read_json_struct(doc.root(), "Design", fields, JsonMode::Text,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         if (field == 0) return assign(design.text, json_string(v));
                                         return assign(design.logo, json_optional_string(v));
                                     });
    // finish() runs only after the fields were read. Any failure returns the empty design, never a
    // partly filled one.
    if (st) st = doc.finish();
    if (!st) return {};
    return design;
}

}  // namespace ruvo
