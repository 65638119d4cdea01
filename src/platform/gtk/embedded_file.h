#pragma once
// Files carried inside the program: the web pages (Brotli streams) and the
// program icon (a PNG). The tables are generated at build time.
#include <cstddef>
#include <span>

namespace ruvo::platform::gtk {

struct EmbeddedFile {
    const char* path;           // as asked for, without a leading slash: "index.html"
    const unsigned char* data;  // the carried bytes
    std::size_t size;
    std::size_t original_size;  // size of the file the bytes came from
};

// Every file under web/, Brotli-compressed (defined by the ruvo_pages library).
std::span<const EmbeddedFile> embedded_pages();

// One entry: the 32 x 32 RGBA program icon as PNG, not compressed.
std::span<const EmbeddedFile> embedded_icon();

}  // namespace ruvo::platform::gtk
