/*
 * A Wayland client of the wlroots screencopy protocol. connect binds shared memory, the outputs,
 * the xdg-output manager and the screencopy manager from the registry, then uses roundtrips to
 * gather each output's mode, transform, scale, name and logical box. Each Copy follows the frame's
 * events: buffer offers a format, buffer_done (or, before version 3, the first usable offer)
 * starts the copy into the output's reused memfd buffer, and ready or failed ends it. capture_all
 * asks for one copy per output and pumps the connection until all end or ten seconds pass; follow
 * chains copies of one output from the GLib main loop through a watch on the connection's fd.
 */
#include "screencopy_client.h"

#include <errno.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "output_picture.h"
#include "screencopy-protocol-client.h"
#include "xdg-output-protocol-client.h"

namespace {

// A copy of a still output comes within a frame or two; a compositor that
// gives none in this time never will.
constexpr int kCopyTimeoutMs = 10000;

// One wl_shm buffer in an anonymous memfd, reused while the copies keep
// their size and format.
struct ShmBuffer {
    int fd = -1;
    // MAP_FAILED marks a buffer that was never mapped, so the destructor unmaps only real
    // mappings.
    void* data = MAP_FAILED;
    std::size_t size = 0;
    wl_buffer* buffer = nullptr;
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;

    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    // The wl_buffer goes first, then the mapping and the file, each only when it was made.
    ~ShmBuffer() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (data != MAP_FAILED) munmap(data, size);
        if (fd >= 0) close(fd);
    }
};

// On any failure the half-made buffer's destructor frees what was made; size is stride times
// height, e.g. 7680 bytes by 1080 rows gives 8294400 bytes.
ruvo::Result<std::unique_ptr<ShmBuffer>> make_buffer(wl_shm* shm, std::uint32_t format, int width, int height,
                                                     int stride) {
    auto b = std::make_unique<ShmBuffer>();
    b->format = format;
    b->width = width;
    b->height = height;
    b->stride = stride;
    b->size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    b->fd = memfd_create("davodo-ruvo-screencopy", MFD_CLOEXEC);
    if (b->fd < 0) return ruvo::fail(std::string("cannot make shared memory for the picture: ") + std::strerror(errno));
    if (ftruncate(b->fd, static_cast<off_t>(b->size)) != 0)
        return ruvo::fail(std::string("cannot size shared memory for the picture: ") + std::strerror(errno));
    b->data = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd, 0);
    if (b->data == MAP_FAILED)
        return ruvo::fail(std::string("cannot map shared memory for the picture: ") + std::strerror(errno));
    wl_shm_pool* pool = wl_shm_create_pool(shm, b->fd, static_cast<int32_t>(b->size));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The pool can go at once: under the Wayland protocol a buffer made from a pool keeps its
    // memory.
    wl_shm_pool_destroy(pool);
    return b;
}

// One wl_output with its xdg_output; the buffer is kept between copies of this output and remade
// only when a copy needs another format or size.
struct Output {
    Screencopy::State* owner = nullptr;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::string name;
    int32_t x = 0, y = 0, transform = 0, mode_width = 0, mode_height = 0, scale = 1;
    bool have_logical_position = false, have_logical_size = false;
    int32_t lx = 0, ly = 0, lw = 0, lh = 0;
    std::unique_ptr<ShmBuffer> buffer;

    // wl_output's values give a fallback box that xdg_output's logical position and size replace
    // when sent; e.g. mode 3840 x 2160 at scale 2 with transform 1 gives 1080 x 1920 points.
    LogicalRect logical() const {
        const bool turned = (transform & 1) != 0;
        const double s = scale > 0 ? scale : 1;
        LogicalRect r{double(x), double(y), (turned ? mode_height : mode_width) / s,
                      (turned ? mode_width : mode_height) / s};
        if (have_logical_position) r.x = lx, r.y = ly;
        if (have_logical_size) r.width = lw, r.height = lh;
        return r;
    }
};

// One copy of one output in flight.
struct Copy {
    Screencopy::State* owner = nullptr;
    Output* output = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    bool with_damage = false;
    bool have_format = false, copying = false, y_invert = false;
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    enum class Outcome { Pending, Ready, Failed } outcome = Outcome::Pending;
    std::string error;

    // Destroying the frame ends the request, so a copy dropped early leaves nothing in flight.
    ~Copy() {
        if (frame != nullptr) zwlr_screencopy_frame_v1_destroy(frame);
    }
};

}  // namespace

// Shared by every listener through the owner pointers of Output and Copy.
struct Screencopy::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    zxdg_output_manager_v1* xdg_manager = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    std::uint32_t manager_version = 0;
    std::vector<std::unique_ptr<Output>> outputs;

    // A recording's output and its copy in flight.
    std::unique_ptr<Copy> followed;
    Output* followed_output = nullptr;
    bool follow_cursor = false;
    std::function<void(Image)> on_frame;
    std::function<void(const std::string&)> on_failure;
    guint watch = 0;

    ~State() {
        // The watch goes first so on_connection cannot run during teardown; the followed copy goes
        // before the outputs it points at, the buffers before their outputs, and the display last.
        if (watch != 0) g_source_remove(watch);
        followed.reset();
        for (auto& o : outputs) {
            o->buffer.reset();
            if (o->xdg != nullptr) zxdg_output_v1_destroy(o->xdg);
            if (o->output != nullptr) wl_output_destroy(o->output);
        }
        if (manager != nullptr) zwlr_screencopy_manager_v1_destroy(manager);
        if (xdg_manager != nullptr) zxdg_output_manager_v1_destroy(xdg_manager);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) wl_display_disconnect(display);
    }

    ruvo::Status connection_status() const {
        // wl_display_get_error gives an errno code once the connection has failed.
        if (const int e = wl_display_get_error(display); e != 0)
            return ruvo::fail(std::string("the connection to the compositor failed: ") + std::strerror(e));
        return {};
    }

    void start_copy(Copy& c);
    void finish_followed();
};

namespace {

// ---- wl_output and xdg_output -------------------------------------------------

void on_geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                 int32_t transform) {
    auto* o = static_cast<Output*>(data);
    o->x = x;
    o->y = y;
    o->transform = transform;
}
void on_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    auto* o = static_cast<Output*>(data);
    // Only the current mode sets the size; other modes the output lists are ignored.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    o->mode_width = width;
    o->mode_height = height;
}
void on_output_done(void*, wl_output*) {}
void on_scale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = factor; }
void on_name(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; }
void on_description(void*, wl_output*, const char*) {}
const wl_output_listener kOutput = {on_geometry, on_mode, on_output_done, on_scale, on_name, on_description};

void on_logical_position(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->have_logical_position = true;
    o->lx = x;
    o->ly = y;
}
void on_logical_size(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->have_logical_size = true;
    o->lw = width;
    o->lh = height;
}
void on_xdg_done(void*, zxdg_output_v1*) {}
void on_xdg_name(void* data, zxdg_output_v1*, const char* name) {
    auto* o = static_cast<Output*>(data);
    // wl_output's own name (version 4) wins over xdg_output's.
    if (o->name.empty()) o->name = name;
}
void on_xdg_description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutput = {on_logical_position, on_logical_size, on_xdg_done, on_xdg_name,
                                            on_xdg_description};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* s = static_cast<Screencopy::State*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto o = std::make_unique<Output>();
        o->owner = s;
        o->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
        wl_output_add_listener(o->output, &kOutput, o.get());
        s->outputs.push_back(std::move(o));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        s->xdg_manager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        // The version is kept because buffer_done (version 3) and copy_with_damage (version 2)
        // depend on it.
        s->manager_version = std::min(version, 3u);
        s->manager = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, s->manager_version));
    }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {on_global, on_global_remove};

// ---- the copies ---------------------------------------------------------------

void copy_failed(Copy& c, const std::string& why) {
    c.outcome = Copy::Outcome::Failed;
    c.error = why;
}

void on_buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
               uint32_t stride) {
    auto& c = *static_cast<Copy*>(data);
    // The first offer in a readable format is taken; later offers, and unreadable ones, are
    // ignored.
    if (c.have_format || !output_format_supported(format)) return;
    c.have_format = true;
    c.format = format;
    c.width = width;
    c.height = height;
    c.stride = stride;
    // Before version 3 no list of buffer kinds follows: shared memory is the one.
    if (c.owner->manager_version < 3) c.owner->start_copy(c);
}
void on_flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    static_cast<Copy*>(data)->y_invert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void on_ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t);
void on_failed(void* data, zwlr_screencopy_frame_v1*);
void on_damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
// All offers have come; if none could be read the copy fails here.
void on_buffer_done(void* data, zwlr_screencopy_frame_v1*) {
    auto& c = *static_cast<Copy*>(data);
    if (!c.have_format) {
        copy_failed(c, "the compositor offers no copy of output " + c.output->name +
                           " in shared memory in a pixel format this tool reads");
        // A followed copy reports its end at once; a copy of capture_all is seen by that
        // function's loop.
        if (c.owner->followed.get() == &c) c.owner->finish_followed();
        return;
    }
    c.owner->start_copy(c);
}
const zwlr_screencopy_frame_v1_listener kFrame = {on_buffer, on_flags,  on_ready,      on_failed,
                                                  on_damage, on_dmabuf, on_buffer_done};

void on_ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    auto& c = *static_cast<Copy*>(data);
    c.outcome = Copy::Outcome::Ready;
    // For a capture_all copy only the outcome changes; the picture is read later by picture_of.
    if (c.owner->followed.get() == &c) c.owner->finish_followed();
}
void on_failed(void* data, zwlr_screencopy_frame_v1*) {
    auto& c = *static_cast<Copy*>(data);
    copy_failed(c, "the compositor could not copy output " + c.output->name);
    if (c.owner->followed.get() == &c) c.owner->finish_followed();
}

// The cursor flag goes to the compositor as 1 or 0, asking to draw the cursor into the copy or
// not.
std::unique_ptr<Copy> request_copy(Screencopy::State& s, Output& o, bool cursor, bool with_damage) {
    auto c = std::make_unique<Copy>();
    c->owner = &s;
    c->output = &o;
    c->with_damage = with_damage;
    c->frame = zwlr_screencopy_manager_v1_capture_output(s.manager, cursor ? 1 : 0, o.output);
    zwlr_screencopy_frame_v1_add_listener(c->frame, &kFrame, c.get());
    return c;
}

// The bytes live in the output's buffer, which the next copy of that output reuses, so the picture
// must be taken before that copy starts.
ruvo::Result<Image> picture_of(const Copy& c) {
    const ShmBuffer& b = *c.output->buffer;
    OutputCopy copy;
    copy.format = b.format;
    copy.width = b.width;
    copy.height = b.height;
    copy.stride = b.stride;
    copy.bytes = static_cast<const std::uint8_t*>(b.data);
    copy.y_invert = c.y_invert;
    copy.transform = c.output->transform;
    return upright_picture(copy);
}

// Reads and handles what the compositor sent, waiting up to `timeout_ms`
// (0: only what is there already). False when the connection broke.
bool pump(wl_display* display, int timeout_ms) {
    // libwayland requires the queue to be empty before reading, so queued events are handled until
    // prepare_read succeeds.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    // A full socket (EAGAIN) is not a failure; the rest goes out on a later flush.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    const int n = poll(&p, 1, timeout_ms);
    if (n > 0) {
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
        if (n < 0 && errno != EINTR) return false;
    }
    return wl_display_dispatch_pending(display) >= 0;
}

// The fd watch's callback while following: an error or hang-up on the socket, or a failed pump,
// reports the loss once and removes the watch.
gboolean on_connection(gint, GIOCondition condition, gpointer data) {
    auto& s = *static_cast<Screencopy::State*>(data);
    // The watch fired because data is there, so the pump does not wait.
    if ((condition & (G_IO_ERR | G_IO_HUP)) != 0 || !pump(s.display, 0)) {
        s.watch = 0;
        if (s.on_failure) s.on_failure("the connection to the compositor was lost");
        return G_SOURCE_REMOVE;
    }
    // Handlers may have queued new requests, such as the next copy, which this sends out.
    wl_display_flush(s.display);
    return G_SOURCE_CONTINUE;
}

}  // namespace

// Reuses the output's buffer when format, size and stride match, so a recording maps its memory
// once; a mismatch makes a new one.
void Screencopy::State::start_copy(Copy& c) {
    if (c.copying) return;
    c.copying = true;
    Output& o = *c.output;
    if (!o.buffer || o.buffer->format != c.format || o.buffer->width != int(c.width) ||
        o.buffer->height != int(c.height) || o.buffer->stride != int(c.stride)) {
        o.buffer.reset();
        auto made = make_buffer(shm, c.format, int(c.width), int(c.height), int(c.stride));
        if (!made) {
            copy_failed(c, made.error());
            if (followed.get() == &c) finish_followed();
            return;
        }
        o.buffer = std::move(*made);
    }
    // Damage waiting needs version 2; older managers copy at once.
    if (c.with_damage && manager_version >= 2)
        zwlr_screencopy_frame_v1_copy_with_damage(c.frame, o.buffer->buffer);
    else
        zwlr_screencopy_frame_v1_copy(c.frame, o.buffer->buffer);
    // Sends the copy request now, rather than at the next pump.
    wl_display_flush(display);
}

// The followed output's copy came to an end: a picture goes out and the next
// copy, which waits for a change, is asked for; a failure ends the following.
void Screencopy::State::finish_followed() {
    // Moving the copy out leaves followed empty, so after a failure no further copy is asked for.
    std::unique_ptr<Copy> done = std::move(followed);
    if (done->outcome == Copy::Outcome::Failed) {
        if (on_failure) on_failure(done->error);
        return;
    }
    // The picture is read before the next request, since that copy writes into the same buffer.
    auto picture = picture_of(*done);
    if (!picture) {
        if (on_failure) on_failure(picture.error());
        return;
    }
    done.reset();
    // Every copy after the first waits for damage, so a still screen produces no frames.
    followed = request_copy(*this, *followed_output, follow_cursor, true);
    wl_display_flush(display);
    // The frame goes to the callback only after the next copy has been requested.
    if (on_frame) on_frame(std::move(*picture));
}

// The names and logical boxes are taken once, at connect time.
Screencopy::Screencopy(std::unique_ptr<State> state) : state_(std::move(state)) {
    for (const auto& o : state_->outputs) infos_.push_back(ScreencopyOutputInfo{o->name, o->logical()});
}

Screencopy::~Screencopy() = default;

ruvo::Result<std::unique_ptr<Screencopy>> Screencopy::connect() {
    auto s = std::make_unique<State>();
    s->display = wl_display_connect(nullptr);
    // No Wayland display means no screencopy here: a null Screencopy, not a failure.
    if (s->display == nullptr) return std::unique_ptr<Screencopy>();
    s->registry = wl_display_get_registry(s->display);
    wl_registry_add_listener(s->registry, &kRegistry, s.get());
    if (wl_display_roundtrip(s->display) < 0) return ruvo::fail(s->connection_status().error());
    // A compositor without the screencopy manager is the portal's turn, again as a null
    // Screencopy.
    if (s->manager == nullptr) return std::unique_ptr<Screencopy>();
    if (s->shm == nullptr) return ruvo::fail("the compositor offers screen copies but no shared memory");
    if (s->xdg_manager != nullptr)
        for (auto& o : s->outputs) {
            o->xdg = zxdg_output_manager_v1_get_xdg_output(s->xdg_manager, o->output);
            zxdg_output_v1_add_listener(o->xdg, &kXdgOutput, o.get());
        }
    // The outputs' own events, then their logical places.
    if (wl_display_roundtrip(s->display) < 0 || wl_display_roundtrip(s->display) < 0)
        return ruvo::fail(s->connection_status().error());
    if (s->outputs.empty()) return ruvo::fail("no monitor found");
    // Each output needs a size from its mode or from xdg_output, or its box would be empty.
    for (const auto& o : s->outputs)
        if (o->mode_width <= 0 && !o->have_logical_size)
            return ruvo::fail("the compositor did not say an output's size");
    return std::unique_ptr<Screencopy>(new Screencopy(std::move(s)));
}

ruvo::Result<std::vector<Image>> Screencopy::capture_all(bool cursor) {
    State& s = *state_;
    std::vector<std::unique_ptr<Copy>> copies;
    // All outputs are asked for at once, so their pictures come from about the same moment and
    // share one deadline.
    for (auto& o : s.outputs) copies.push_back(request_copy(s, *o, cursor, false));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCopyTimeoutMs);
    for (;;) {
        bool pending = false;
        for (const auto& c : copies) {
            // The first failed copy ends the whole capture; leaving returns the vector, whose Copy
            // destructors destroy the other frames.
            if (c->outcome == Copy::Outcome::Failed) return ruvo::fail(c->error);
            pending = pending || c->outcome == Copy::Outcome::Pending;
        }
        if (!pending) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return ruvo::fail("the compositor gave no picture of its outputs");
        if (!pump(s.display, int(left))) return ruvo::fail(s.connection_status().error());
    }
    std::vector<Image> pictures;
    for (const auto& c : copies) {
        auto picture = picture_of(*c);
        if (!picture) return ruvo::fail(picture.error());
        pictures.push_back(std::move(*picture));
    }
    return pictures;
}

// The callbacks run from the GLib main loop, which the caller must run; an index out of range
// throws std::out_of_range from at().
void Screencopy::follow(std::size_t index, bool cursor, std::function<void(Image)> on_frame,
                        std::function<void(const std::string&)> on_failure) {
    State& s = *state_;
    s.on_frame = std::move(on_frame);
    s.on_failure = std::move(on_failure);
    s.follow_cursor = cursor;
    s.followed_output = s.outputs.at(index).get();
    // The first copy at once; the ones after it wait for a change.
    s.followed = request_copy(s, *s.followed_output, cursor, false);
    wl_display_flush(s.display);
    s.watch = g_unix_fd_add(wl_display_get_fd(s.display), GIOCondition(G_IO_IN | G_IO_ERR | G_IO_HUP), on_connection,
                            &s);
}

// Removing the watch and the copy in flight stops all further callbacks; the cleared functions
// drop what they held.
void Screencopy::unfollow() {
    State& s = *state_;
    if (s.watch != 0) g_source_remove(s.watch);
    s.watch = 0;
    s.followed.reset();
    s.on_frame = nullptr;
    s.on_failure = nullptr;
    wl_display_flush(s.display);
}
