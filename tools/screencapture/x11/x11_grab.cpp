/*
 * Copies a rectangle of the X root window into an Image, first through a shared-memory segment
 * and, when the extension, the segment, the attach or the copy fails, through XGetImage. Either
 * way the XImage is tested for the common 32-bit layout with red, green and blue masks 0xFF0000,
 * 0xFF00 and 0xFF in the machine's byte order. When it matches, the Image views the XImage's own
 * rows and holds a shared_ptr whose deleter unmaps the segment or destroys the XImage, so no pixel
 * is copied. Any other layout is read pixel by pixel into 8 bits per channel.
 */
#include "x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "x11/x_error_trap.h"
// Xlib's macro `Status` would turn every ruvo::Status after it into an int.
#undef Status

#include <bit>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Counts the zero bits below the mask's lowest set bit, e.g. 0xFF00 gives 8; a zero mask gives 0
// instead of looping forever.
int mask_shift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Length of the run of set bits from the lowest one up: a 5-bit red mask 0xF800 shifts by 11 and
// counts 5.
int mask_bits(unsigned long mask) {
    int bits = 0;
    for (mask >>= mask_shift(mask); mask & 1; mask >>= 1) ++bits;
    return bits;
}

// Wider channels keep their top 8 bits; narrower ones are stretched to 0..255 with rounding: 5
// bits, value 16 gives (16*255 + 15) / 31 = 132, and value 31 gives 255.
std::uint32_t to_8bit(unsigned long value, int bits) {
    if (bits >= 8) return static_cast<std::uint32_t>(value >> (bits - 8));
    if (bits == 0) return 0;
    const unsigned long max = (1ul << bits) - 1;
    return static_cast<std::uint32_t>((value * 255 + max / 2) / max);
}

// The usual depth-24 TrueColor screen: the rows are our pixels already.
bool native_rgb32(const XImage* x) {
    // A row length divisible by 4 lets the stride be counted in whole pixels, as view_of does.
    return x->bits_per_pixel == 32 && x->red_mask == 0xFF0000 && x->green_mask == 0xFF00 && x->blue_mask == 0xFF &&
           x->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst) &&
           x->bytes_per_line % 4 == 0;
}

// A view of a native image's rows; `owner` keeps them alive.
Image view_of(XImage* x, std::shared_ptr<const std::uint32_t[]> owner) {
    Image out;
    out.width = x->width;
    out.height = x->height;
    out.stride = static_cast<std::size_t>(x->bytes_per_line) / 4;
    out.pixels = reinterpret_cast<const std::uint32_t*>(x->data);
    out.storage = std::move(owner);
    return out;
}

// Any other layout, pixel by pixel into our own.
Image converted(XImage* x) {
    Image out = Image::allocate(x->width, x->height);
    // The Image exposes its pixels as const; this buffer is written here, before the Image is
    // returned.
    auto* pixels = const_cast<std::uint32_t*>(out.pixels);
    const int rs = mask_shift(x->red_mask), gs = mask_shift(x->green_mask), bs = mask_shift(x->blue_mask);
    const int rb = mask_bits(x->red_mask), gb = mask_bits(x->green_mask), bb = mask_bits(x->blue_mask);
    for (int y = 0; y < x->height; ++y)
        for (int col = 0; col < x->width; ++col) {
            const unsigned long p = XGetPixel(x, col, y);
            const std::uint32_t r = to_8bit((p & x->red_mask) >> rs, rb);
            const std::uint32_t g = to_8bit((p & x->green_mask) >> gs, gb);
            const std::uint32_t b = to_8bit((p & x->blue_mask) >> bs, bb);
            // Written as 0x00RRGGBB, the same word the native layout holds, so both paths give
            // callers one format.
            pixels[static_cast<std::size_t>(y) * out.stride + static_cast<std::size_t>(col)] = (r << 16) | (g << 8) | b;
        }
    return out;
}

// Shared memory works only for a client on the server's machine; any failure
// sends the caller to XGetImage.
std::optional<Image> grab_shm(Display* dpy, Window root, const XWindowAttributes& attrs, const PixelRect& r) {
    if (!XShmQueryExtension(dpy)) return std::nullopt;
    XShmSegmentInfo shm{};
    // No data is passed, so the image has no pixel memory yet; the segment below is sized from its
    // bytes_per_line times height and attached as its data.
    XImage* image = XShmCreateImage(dpy, attrs.visual, static_cast<unsigned>(attrs.depth), ZPixmap, nullptr, &shm,
                                    static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    if (image == nullptr) return std::nullopt;
    shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height),
                       IPC_CREAT | 0600);
    if (shm.shmid < 0) {
        XDestroyImage(image);
        return std::nullopt;
    }
    // shmat reports failure as the address -1, not null, which the check below tests.
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    if (shm.shmaddr == reinterpret_cast<char*>(-1)) {
        image->data = nullptr;
        XDestroyImage(image);
        shmctl(shm.shmid, IPC_RMID, nullptr);
        return std::nullopt;
    }
    // The attach can fail on the server's side, for instance when the server runs on another
    // machine; the trap's error code counts that as a failure alongside a false return.
    XErrorTrap attach_trap(dpy);
    const bool attached = XShmAttach(dpy, &shm);
    const bool attach_failed = attach_trap.end() != 0 || !attached;
    // Marked for removal now: it goes away with the last detach, also if we die.
    shmctl(shm.shmid, IPC_RMID, nullptr);

    std::optional<Image> result;
    if (!attach_failed) {
        XErrorTrap get_trap(dpy);
        const bool got = XShmGetImage(dpy, root, image, r.x, r.y, AllPlanes);
        const bool ok = get_trap.end() == 0 && got;
        // Detaching, then syncing, makes sure the server has let go of the segment before it is
        // read here or unmapped.
        XShmDetach(dpy, &shm);
        XSync(dpy, False);
        if (ok && native_rgb32(image)) {
            // The picture stays in the segment (the server has let go of it):
            // no copy; it is unmapped when the last view goes.
            char* address = shm.shmaddr;
            result = view_of(image, std::shared_ptr<const std::uint32_t[]>(
                                        reinterpret_cast<const std::uint32_t*>(address),
                                        [address](const std::uint32_t*) { shmdt(address); }));
            // Nulling data keeps XDestroyImage from freeing the segment's address, which now
            // belongs to the view's deleter.
            image->data = nullptr;
            XDestroyImage(image);
            return result;
        }
        if (ok) result = converted(image);
    }
    // Reached after a converted copy or any failure: the copy owns its own pixels, so the segment
    // is unmapped here.
    shmdt(shm.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return result;
}

}  // namespace

PixelRect root_rect(Display* dpy) {
    XWindowAttributes attrs{};
    XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &attrs);
    return PixelRect{0, 0, attrs.width, attrs.height};
}

ruvo::Result<Image> grab_root(Display* dpy, const PixelRect& rect) {
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(dpy, root, &attrs)) return ruvo::fail("cannot read the screen's attributes");
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 || rect.x + rect.width > attrs.width ||
        rect.y + rect.height > attrs.height)
        return ruvo::fail("the rectangle lies outside the screen");

    // An empty result from grab_shm covers every shared-memory failure, so the plain XGetImage
    // path runs only then.
    if (auto image = grab_shm(dpy, root, attrs, rect)) return std::move(*image);

    XErrorTrap get_trap(dpy);
    XImage* image = XGetImage(dpy, root, rect.x, rect.y, static_cast<unsigned>(rect.width),
                              static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    const int error = get_trap.end();
    if (image == nullptr || error != 0) {
        if (image) XDestroyImage(image);
        return ruvo::fail("the X server refused to copy the screen (error " + std::to_string(error) + ")");
    }
    // The XImage outlives this call inside the view; the last copy of the Image destroys it.
    if (native_rgb32(image))
        return view_of(image, std::shared_ptr<const std::uint32_t[]>(reinterpret_cast<const std::uint32_t*>(image->data),
                                                                     [image](const std::uint32_t*) { XDestroyImage(image); }));
    Image out = converted(image);
    XDestroyImage(image);
    return out;
}
