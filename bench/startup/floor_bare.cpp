// Floor A: the least a WebKitGTK window can do. A plain GTK window, 800 by 600, with a web view that shows a short
// dark page given as a string. No scheme, no script, no settings.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(
        WEBKIT_WEB_VIEW(view),
        // The text stands in the middle of the window, where the paint clock looks for content.
        "<!DOCTYPE html><html><body style=\"background:#1a1a1a;color:#ddd;font-family:sans-serif;margin:30vh 10vw\">"
        "<h1>Floor</h1><p>A bare web view.</p></body></html>",
        nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
