#pragma once
// The interactive area selection's overlay, which both desktop paths show: a
// window that shows the frozen picture of its monitor under a veil; the user
// drags an area with the left button. Esc, or any other button, ends it
// without one. Where the window goes and how it gets the keyboard is the
// desktop path's part (x11/x11_selection.h, portal/layer_selection.h).
#include <gtk/gtk.h>

#include <optional>

#include "image.h"

// What all overlays of one selection share: the answer, and the end of it.
struct Selection {
    std::optional<PixelRect> result;
};

struct Overlay {
    Selection* selection = nullptr;
    Image frozen;             // this overlay's part of the picture
    PixelRect origin;         // where that part lies in the caller's picture
    double scale = 1;         // its pixels per logical point
    cairo_surface_t* picture = nullptr;
    GtkWidget* window = nullptr;
    bool dragging = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // window coordinates, logical points
    int grab_attempts = 0;

    Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;
    ~Overlay();
};

// The window of an overlay showing `frozen` at `scale` pixels per point, its
// events wired; not yet shown. The selection ends (gtk_main returns) with an
// area, or without one.
void build(Overlay& o, Selection& selection, const Image& frozen, const PixelRect& origin, double scale,
           GtkWindowType type);

// A timeout callback: a SIGINT or SIGTERM ends the selection as Esc does.
gboolean quit_on_stop(gpointer);
