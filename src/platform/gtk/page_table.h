#pragma once
// Serving the program's own pages: a request path is looked up in the table of
// carried files and the file is decompressed. Knows nothing of GTK, so it can be
// tested without a display.
#include <span>
#include <string>
#include <string_view>

#include "platform/gtk/embedded_file.h"
#include "platform/platform.h"

namespace ruvo::platform::gtk {

struct ServedFile {
    std::string content_type;
    Bytes bytes;
};

// By extension: .html text/html, .js text/javascript, .css text/css, .png
// image/png, .svg image/svg+xml, .json application/json; anything else
// application/octet-stream.
std::string content_type_for(std::string_view path);

// Turns the path of a request ("/index.html") into the table's form
// ("index.html"); "/" and "" name "index.html".
std::string table_path(std::string_view request_path);

// The decompressed file for a request path, or why there is none.
Result<ServedFile> serve_file(std::span<const EmbeddedFile> table, std::string_view request_path);

// Decompresses one Brotli stream of a known decompressed size.
Result<Bytes> brotli_decompress(std::span<const unsigned char> compressed, std::size_t expected_size);

}  // namespace ruvo::platform::gtk
