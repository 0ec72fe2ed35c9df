// The paint clock's own check: a window that maps dark and shows light bars across its middle, as lines of text
// would stand out, a known time later (argv[1] milliseconds, default 300). The clock should put "content" and
// "content final" that long after "mapped", give or take a frame.
#include <gtk/gtk.h>

#include <cstdlib>

namespace {

bool changed = false;
guint delay_ms = 300;

gboolean on_draw(GtkWidget* area, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0x1a / 255.0, 0x1a / 255.0, 0x1a / 255.0);
    cairo_paint(cr);
    if (changed) {
        const int width = gtk_widget_get_allocated_width(area);
        const int height = gtk_widget_get_allocated_height(area);
        cairo_set_source_rgb(cr, 0xc5 / 255.0, 0xc8 / 255.0, 0xc6 / 255.0);
        for (int y = height / 3; y < height * 2 / 3; y += 24) {
            cairo_rectangle(cr, width / 8, y, width * 3 / 4, 10);
        }
        cairo_fill(cr);
    }
    return TRUE;
}

gboolean on_timeout(gpointer area) {
    changed = true;
    gtk_widget_queue_draw(GTK_WIDGET(area));
    return G_SOURCE_REMOVE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer area) {
    g_timeout_add(delay_ms, on_timeout, area);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(nullptr, nullptr);
    if (argc > 1) {
        delay_ms = static_cast<guint>(std::atoi(argv[1]));
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(area, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), area);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
