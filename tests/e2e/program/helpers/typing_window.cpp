// typing-window [TITLE]: another application's window with a text field, as the one
// the user is typing in when a shortcut starts a capture. Being a GTK window,
// it tells the window manager the time of every key press it gets
// (_NET_WM_USER_TIME), which is what a window manager's focus-stealing
// prevention weighs a new window's focus request against. It prints "focused"
// whenever it gets the keyboard focus and "key NAME" for every key pressed in
// it, until it is ended.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("focused\n");
    std::fflush(stdout);
    return FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
    const char* name = gdk_keyval_name(event->keyval);
    std::printf("key %s\n", name != nullptr ? name : "?");
    std::fflush(stdout);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "typing");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 120);
    gtk_window_move(GTK_WINDOW(window), 700, 500);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
