/*
 * Takes a screenshot through the portal's Screenshot method, reads the file the answer's uri
 * names, and turns it into an Image of 0x00RRGGBB pixels. The request waits as long as a person
 * gets, since the desktop may show a dialog. The portal's copy in the temporary folder is removed
 * right after it is read, before decoding and whether or not the read succeeded.
 */
#include "portal_screenshot.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "portal_file.h"
#include "portal_request.h"

namespace {

constexpr const char* kScreenshot = "org.freedesktop.portal.Screenshot";

// The pixbuf's pixels as the grab's 0x00RRGGBB.
Image from_pixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    // The rowstride may be wider than width times channels, so each row starts at y * stride; with
    // 4 channels the fourth byte, alpha, is skipped.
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
    // Only the folder itself counts, so a file in a subfolder of /tmp is not treated as a
    // temporary copy.
    return folder == std::filesystem::path(g_get_tmp_dir()) || folder == "/tmp";
}

// The portal's copy in the temporary folder goes, read or refused, when it is
// this user's: a copy of the screen that others may read must not stay. A
// file of another user stays where it is.
void remove_own_temp_copy(const std::string& file) {
    struct stat st {};
    // lstat does not follow a symlink, so only a regular file owned by the effective user is
    // unlinked.
    if (in_temp_folder(file) && lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        unlink(file.c_str());
}

}  // namespace

ruvo::Result<std::optional<Image>> portal_screenshot(GDBusConnection* bus, bool interactive) {
    PortalRequest request(bus);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // The token makes the request path match the one PortalRequest already subscribed to.
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request.token().c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(interactive));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    // The empty string is the parent window identifier, so the dialog has no parent.
    auto answer = request.call(kScreenshot, "Screenshot", g_variant_new("(sa{sv})", "", &options));
    if (!answer) return ruvo::fail(answer.error());
    if (answer->kind == PortalAnswer::Kind::Cancelled) return std::optional<Image>{};
    if (answer->kind == PortalAnswer::Kind::Refused) return ruvo::fail("the desktop refused the screenshot");

    const char* uri = nullptr;
    // uri borrows the string inside the results, which live as long as answer.
    if (!g_variant_lookup(answer->results.get(), "uri", "&s", &uri))
        return ruvo::fail("the desktop portal gave no picture");
    // A URI that is not a local file gives null here.
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (path == nullptr) return ruvo::fail(std::string("the desktop portal gave no local file: ") + uri);
    const std::string file = path;
    g_free(path);

    auto bytes = read_portal_picture_file(file);
    // Removal comes before the read's error check, so a copy that was refused is still removed.
    remove_own_temp_copy(file);
    if (!bytes) return ruvo::fail(bytes.error());
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The whole buffer is written and then the loader is closed to finish decoding; the loader
    // owns the pixbuf, so the pixels are copied out before the loader is unreferenced.
    const bool loaded = gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), &error) &&
                        gdk_pixbuf_loader_close(loader, &error);
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf == nullptr) {
        std::string text = "cannot read the desktop's picture " + file + ": " + (error ? error->message : "no picture");
        if (error != nullptr) g_error_free(error);
        g_object_unref(loader);
        return ruvo::fail(text);
    }
    Image image = from_pixbuf(pixbuf);
    g_object_unref(loader);
    return std::optional<Image>(std::move(image));
}
