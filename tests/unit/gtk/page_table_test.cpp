/*
 * Checks the embedded table of page files against the web/ source tree: every file there is
 * carried and served byte for byte with a type taken from its extension, the root serves
 * index.html, and every other path fails. Expected bytes are read from disk under RUVO_SOURCE_DIR,
 * so the build's table is compared with the sources it was made from. The Brotli decoder is also
 * fed shortened, mis-sized and invalid streams, and the embedded icon's PNG header is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/gtk/embedded_file.h"
#include "platform/gtk/page_table.h"

namespace ruvo::platform::gtk {
namespace {

namespace fs = std::filesystem;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields empty Bytes rather than an error, which then shows up as
    // a mismatch.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under web/ (but its CMakeLists.txt and hidden files), by table path.
std::set<std::string> page_sources() {
    const fs::path web = fs::path(RUVO_SOURCE_DIR) / "web";
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(web)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = fs::relative(entry.path(), web).generic_string();
        // A leading '.' skips hidden files at the top, and "/." skips them at any depth, such as
        // web/a/.hidden; generic_string gives '/' separators to match the table's paths.
        if (path == "CMakeLists.txt" || path.starts_with('.') || path.find("/.") != std::string::npos) continue;
        paths.insert(path);
    }
    return paths;
}

TEST(PageTable, CarriesEveryFileUnderWebAndServesItsExactBytes) {
    const auto sources = page_sources();
    ASSERT_TRUE(sources.contains("index.html"));
    std::set<std::string> carried;
    for (const EmbeddedFile& file : embedded_pages()) carried.insert(file.path);
    // Equal sets mean no file under web/ is missing from the table and the table carries no extra
    // one.
    EXPECT_EQ(carried, sources);

    for (const std::string& path : sources) {
        SCOPED_TRACE(path);
        // Table paths are relative; the request gets a leading slash, as a URL path has.
        auto served = serve_file(embedded_pages(), "/" + path);
        ASSERT_TRUE(served.ok()) << served.error();
        EXPECT_EQ(served->bytes, read_file(fs::path(RUVO_SOURCE_DIR) / "web" / path));
        EXPECT_EQ(served->content_type, content_type_for(path));
    }
}

TEST(PageTable, ContentTypeComesFromTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html"},
        {"main/index.js", "text/javascript"},
        {"main/main.css", "text/css"},
        {"icons/logo.png", "image/png"},
        {"icons/logo.svg", "image/svg+xml"},
        {"data/sample.json", "application/json"},
        {"font.woff2", "application/octet-stream"},
        {"notes", "application/octet-stream"},
        {"page.html.bak", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(PageTable, RootServesTheMainPageAndUnknownPathsFail) {
    auto root = serve_file(embedded_pages(), "/");
    ASSERT_TRUE(root.ok()) << root.error();
    EXPECT_EQ(root->content_type, "text/html");
    EXPECT_EQ(root->bytes, read_file(fs::path(RUVO_SOURCE_DIR) / "web" / "index.html"));

    // Lookups are exact: near names, a case change, a directory, a path climbing out of web/, a
    // skipped build file and a path with a leading "__" all fail.
    for (const char* path : {"/missing.html", "/index.htm", "/INDEX.HTML", "/main", "/../web/index.html",
                             "/CMakeLists.txt", "/__invoke/get_view"}) {
        auto served = serve_file(embedded_pages(), path);
        EXPECT_FALSE(served.ok()) << path;
    }
    auto missing = serve_file(embedded_pages(), "/missing.html");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "no page at /missing.html");
}

TEST(PageTable, DamagedStreamsAreRefused) {
    const EmbeddedFile& index = *std::find_if(embedded_pages().begin(), embedded_pages().end(),
                                              [](const EmbeddedFile& f) { return std::string(f.path) == "index.html"; });
    // Cut short, and claiming another size.
    EXPECT_FALSE(brotli_decompress({index.data, index.size / 2}, index.original_size).ok());
    EXPECT_FALSE(brotli_decompress({index.data, index.size}, index.original_size - 1).ok());
    EXPECT_FALSE(brotli_decompress({index.data, index.size}, index.original_size + 1).ok());
    EXPECT_TRUE(brotli_decompress({index.data, index.size}, index.original_size).ok());
    const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
    EXPECT_FALSE(brotli_decompress(garbage, 4).ok());
}

TEST(PageTable, ProgramIconIsA32PixelPng) {
    const auto icon = embedded_icon();
    // Exactly one icon image is embedded.
    ASSERT_EQ(icon.size(), 1u);
    const unsigned char* png = icon[0].data;
    ASSERT_GT(icon[0].size, 24u);
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png));
    // IHDR: width and height (big-endian) at 16 and 20, colour type 6 (RGBA) at 25.
    EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 32);
    EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 32);
    EXPECT_EQ(png[25], 6);
}

}  // namespace
}  // namespace ruvo::platform::gtk
