#include "portal_screenshot.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "portal_request.h"

namespace {

constexpr const char* kScreenshot = "org.freedesktop.portal.Screenshot";

// The pixbuf's pixels as the grab's 0x00RRGGBB.
Image from_pixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    Image image = Image::allocate(width, height);
    auto* out = const_cast<std::uint32_t*>(image.pixels);
    for (int y = 0; y < height; ++y) {
        const guint8* p = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += channels)
            *out++ = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    return image;
}

bool in_temp_folder(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder == std::filesystem::path(g_get_tmp_dir()) || folder == "/tmp";
}

}  // namespace

ruvo::Result<std::optional<Image>> portal_screenshot(GDBusConnection* bus, bool interactive) {
    PortalRequest request(bus);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request.token().c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(interactive));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    auto answer = request.call(kScreenshot, "Screenshot", g_variant_new("(sa{sv})", "", &options));
    if (!answer) return ruvo::fail(answer.error());
    if (answer->kind == PortalAnswer::Kind::Cancelled) return std::optional<Image>{};
    if (answer->kind == PortalAnswer::Kind::Refused) return ruvo::fail("the desktop refused the screenshot");

    const char* uri = nullptr;
    if (!g_variant_lookup(answer->results.get(), "uri", "&s", &uri))
        return ruvo::fail("the desktop portal gave no picture");
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (path == nullptr) return ruvo::fail(std::string("the desktop portal gave no local file: ") + uri);
    const std::string file = path;
    g_free(path);

    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (in_temp_folder(file)) unlink(file.c_str());
    if (pixbuf == nullptr) {
        std::string text = "cannot read the desktop's picture " + file + ": " + error->message;
        g_error_free(error);
        return ruvo::fail(text);
    }
    Image image = from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    return std::optional<Image>(std::move(image));
}
