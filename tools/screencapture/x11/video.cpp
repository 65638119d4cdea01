#include "video.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// Xlib's macro `Status` would turn every ruvo::Status after it into an int.
#undef Status

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "support/usable_cpus.h"
#include "video_encoder.h"

namespace {

constexpr double kFrameMs = 1000.0 / 30.0;

volatile sig_atomic_t g_stop_recording = 0;

void request_stop(int) { g_stop_recording = 1; }

int g_video_x_error = 0;
int note_video_x_error(Display*, XErrorEvent* event) {
    g_video_x_error = event->error_code;
    return 0;
}

// The root window's pixels, copied into shared memory when the server offers
// it to this client (a local one), else with XGetImage frame by frame.
class RootGrabber {
public:
    ~RootGrabber() {
        if (attached_) XShmDetach(display_, &shm_);
        if (image_ != nullptr) {
            if (shm_.shmaddr != nullptr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    ruvo::Status open(const PixelRect& rect) {
        rect_ = rect;
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return ruvo::fail("cannot open the display");
        root_ = DefaultRootWindow(display_);
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(display_, root_, &attrs)) return ruvo::fail("cannot read the screen's attributes");
        if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > attrs.width || rect.y + rect.height > attrs.height)
            return ruvo::fail("the rectangle lies outside the screen");
        if (attrs.depth != 24 && attrs.depth != 32) return ruvo::fail("the screen's colour depth cannot be recorded");
        attach_shm(attrs);
        return {};
    }

    // The pixels, B, G, R, 0 in memory, and the pixels from one row to the
    // next; valid until the next grab.
    ruvo::Result<std::pair<const std::uint32_t*, std::size_t>> grab() {
        if (attached_) {
            if (XShmGetImage(display_, root_, image_, rect_.x, rect_.y, AllPlanes)) return pixels_of(image_);
            return ruvo::fail("the X server refused to copy the screen");
        }
        if (image_ != nullptr) XDestroyImage(image_);
        image_ = XGetImage(display_, root_, rect_.x, rect_.y, static_cast<unsigned>(rect_.width),
                           static_cast<unsigned>(rect_.height), AllPlanes, ZPixmap);
        if (image_ == nullptr) return ruvo::fail("the X server refused to copy the screen");
        return pixels_of(image_);
    }

private:
    void attach_shm(const XWindowAttributes& attrs) {
        if (!XShmQueryExtension(display_)) return;
        image_ = XShmCreateImage(display_, attrs.visual, static_cast<unsigned>(attrs.depth), ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(rect_.width), static_cast<unsigned>(rect_.height));
        if (image_ == nullptr) return;
        shm_.shmid = shmget(IPC_PRIVATE,
                            static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(image_->height),
                            IPC_CREAT | 0600);
        if (shm_.shmid >= 0) shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        if (shm_.shmid < 0 || shm_.shmaddr == reinterpret_cast<char*>(-1)) {
            if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
            shm_.shmaddr = nullptr;
            image_->data = nullptr;
            XDestroyImage(image_);
            image_ = nullptr;
            return;
        }
        shm_.readOnly = False;
        // A remote server cannot reach our memory: it answers with an error,
        // and the frames then come with XGetImage.
        g_video_x_error = 0;
        auto previous = XSetErrorHandler(note_video_x_error);
        attached_ = XShmAttach(display_, &shm_) && (XSync(display_, False), g_video_x_error == 0);
        XSetErrorHandler(previous);
        // Marked for removal now: it goes away with the last detach, also if we die.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (!attached_) {
            shmdt(shm_.shmaddr);
            shm_.shmaddr = nullptr;
            image_->data = nullptr;
            XDestroyImage(image_);
            image_ = nullptr;
        }
    }

    static ruvo::Result<std::pair<const std::uint32_t*, std::size_t>> pixels_of(const XImage* x) {
        const bool native = x->bits_per_pixel == 32 && x->red_mask == 0xFF0000 && x->green_mask == 0xFF00 &&
                            x->blue_mask == 0xFF && x->byte_order == LSBFirst &&
                            std::endian::native == std::endian::little && x->bytes_per_line % 4 == 0;
        if (!native) return ruvo::fail("the screen's pixel format cannot be recorded");
        return std::pair<const std::uint32_t*, std::size_t>(reinterpret_cast<const std::uint32_t*>(x->data),
                                                           static_cast<std::size_t>(x->bytes_per_line) / 4);
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    PixelRect rect_;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
};

// The last frame handed to the encoder, to tell whether the screen changed.
class ScreenMemory {
public:
    ScreenMemory(int width, int height)
        : width_(static_cast<std::size_t>(width)), height_(static_cast<std::size_t>(height)) {}

    // Whether these pixels differ from the last ones (always for the first);
    // when they do, they are the last ones from now on.
    bool differs(const std::uint32_t* pixels, std::size_t stride) {
        const std::size_t row_bytes = width_ * 4;
        bool same = !rows_.empty();
        for (std::size_t y = 0; same && y < height_; ++y)
            same = std::memcmp(pixels + y * stride, rows_.data() + y * width_, row_bytes) == 0;
        if (same) return false;
        rows_.resize(width_ * height_);
        for (std::size_t y = 0; y < height_; ++y) std::memcpy(rows_.data() + y * width_, pixels + y * stride, row_bytes);
        return true;
    }

private:
    std::size_t width_, height_;
    std::vector<std::uint32_t> rows_;
};

}  // namespace

ruvo::Status record_video(const PixelRect& rect, std::optional<double> seconds, const std::string& output) {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    if ((rect.width & ~1) < 2 || (rect.height & ~1) < 2) return ruvo::fail("the rectangle is too small to record");
    RootGrabber grabber;
    if (auto opened = grabber.open(rect); !opened) return opened;
    // x264 gets every CPU: the grabs are skipped while it is busy.
    auto encoder = VideoEncoder::start(output, rect.width, rect.height, ruvo::usable_cpus());
    if (!encoder) return ruvo::fail(encoder.error());

    // Frames on a steady 30-a-second clock from the first grab. A tick whose
    // frame the encoder cannot take yet is skipped: the previous frame stays
    // on screen a little longer, and the recording ends on time.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double length_ms = seconds ? *seconds * 1000.0 : INFINITY;
    auto elapsed_ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    ScreenMemory changed(rect.width & ~1, rect.height & ~1);
    for (std::int64_t tick = 0;; ++tick) {
        const double at = static_cast<double>(tick) * kFrameMs;
        if (at >= length_ms || g_stop_recording) break;
        const double now = elapsed_ms();
        if (now < at) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(at - now));
        // Ticks already past are skipped, not caught up in a burst.
        if (elapsed_ms() >= at + kFrameMs) continue;
        if (g_stop_recording) break;
        if (tick > 0 && !(*encoder)->ready()) continue;
        auto pixels = grabber.grab();
        if (!pixels) return ruvo::fail(pixels.error());
        // An unchanged screen costs no encoding: the last frame lasts on.
        if (!changed.differs(pixels->first, pixels->second)) continue;
        if (auto pushed = (*encoder)->push(pixels->first, pixels->second, std::llround(at)); !pushed) return pushed;
    }
    // The loop leaves after the last tick, up to a frame before the length:
    // the last frame lasts until the length. A stopped recording ends where
    // it was stopped.
    const double end = g_stop_recording ? std::min(elapsed_ms(), length_ms) : length_ms;
    return (*encoder)->finish(std::llround(end));
}
