/*
 * Turns request paths into entries of the carried file table and decompresses them with Brotli,
 * with no GTK involved. serve_file normalizes the path with table_path, finds the entry by exact
 * match, checks the decompressed size against the recorded one and picks the content type from the
 * extension.
 */
#include "platform/gtk/page_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace ruvo::platform::gtk {

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
    }};
    for (const auto& [extension, type] : types) {
        // First match wins; x.json does not end in .js, so the order does not matter for these
        // six.
        if (path.ends_with(extension)) return std::string(type);
    }
    return "application/octet-stream";
}

std::string table_path(std::string_view request_path) {
    while (request_path.starts_with('/')) request_path.remove_prefix(1);
    if (request_path.empty()) return "index.html";
    return std::string(request_path);
}

Result<Bytes> brotli_decompress(std::span<const unsigned char> compressed, std::size_t expected_size) {
    // One byte of room beyond the expected size shows a stream that is longer
    // than the file it claims to be.
    Bytes out(expected_size + 1);
    std::size_t out_size = out.size();
    // Example: expected 100 gives a 101-byte buffer; exactly 101 decoded bytes fail the size check
    // below, and more than 101 make the decoder fail for lack of room.
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(compressed.size(), compressed.data(), &out_size, out.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return fail("the page is damaged: it does not decompress");
    if (out_size != expected_size) return fail("the page is damaged: it decompresses to a different size");
    out.resize(out_size);
    return out;
}

Result<ServedFile> serve_file(std::span<const EmbeddedFile> table, std::string_view request_path) {
    const std::string path = table_path(request_path);
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const EmbeddedFile& file) { return path == file.path; });
    if (found == table.end()) return fail("no page at /" + path);
    auto bytes = brotli_decompress({found->data, found->size}, found->original_size);
    if (!bytes) return fail(bytes.error() + ": /" + path);
    return ServedFile{content_type_for(path), std::move(*bytes)};
}

}  // namespace ruvo::platform::gtk
