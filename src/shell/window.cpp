#include "shell/window.hpp"

#include "shell/theme.hpp"

namespace brevora::shell {
namespace {

void set_icon(GtkWindow* window, std::span<const std::uint8_t> pixels) {
    constexpr std::size_t expected = std::size_t{window_icon_size} * window_icon_size * 4;
    if (pixels.size() != expected) {
        return;
    }
    // The pixels are static, so the pixbuf borrows them and frees nothing.
    auto icon = adopt(gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, window_icon_size,
                                               window_icon_size, window_icon_size * 4, nullptr, nullptr));
    gtk_window_set_icon(window, icon.get());
}

// Escape, and q without Control, Alt or Super, close the window. The window answers them itself, before the page
// sees them, so that they work while the page is still loading or busy (the page's own handler is not there yet
// in the first second of a cold start, and a key pressed then would be lost).
bool is_close_key(const GdkEventKey& key) noexcept {
    constexpr auto command_modifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    return key.keyval == GDK_KEY_Escape || (key.keyval == GDK_KEY_q && (key.state & command_modifiers) == 0);
}

// Alt with the left or right arrow, and nothing else held: the previous or next file of the folder (0: neither).
int step_of_key(const GdkEventKey& key) noexcept {
    constexpr auto other_modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    if ((key.state & GDK_MOD1_MASK) == 0 || (key.state & other_modifiers) != 0)
        return 0;
    return key.keyval == GDK_KEY_Right ? 1 : key.keyval == GDK_KEY_Left ? -1 : 0;
}

}  // namespace

// The window answers the close and step keys itself, before the page sees them: they work while a page is still
// loading (a page that a step has just put in place, too).
gboolean MainWindow::on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer self) noexcept {
    auto& window = *static_cast<MainWindow*>(self);
    if (window.m_close_keys_held)
        return GDK_EVENT_PROPAGATE;
    if (is_close_key(*key)) {
        gtk_window_close(GTK_WINDOW(widget));
        return GDK_EVENT_STOP;
    }
    if (const int step = step_of_key(*key); step != 0 && window.m_step) {
        window.m_step(step);
        return GDK_EVENT_STOP;
    }
    return GDK_EVENT_PROPAGATE;
}

MainWindow::MainWindow(GtkWidget* content, std::span<const std::uint8_t> icon, std::function<void(bool)> focus_changed,
                       std::function<void()> destroyed)
    : m_focus_changed(std::move(focus_changed)), m_destroyed_callback(std::move(destroyed)) {
    m_window = gobject_ptr<GtkWindow>(GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
    auto* window = m_window.get();
    gtk_window_set_title(window, window_title);
    gtk_window_set_default_size(window, window_width, window_height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_decorated(window, TRUE);
    gtk_window_set_deletable(window, TRUE);
    gtk_window_set_accept_focus(window, TRUE);
    gtk_window_set_focus_on_map(window, TRUE);
    gtk_window_set_keep_above(window, FALSE);
    gtk_window_set_keep_below(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, FALSE);
    gtk_window_set_skip_pager_hint(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
    set_dark_background(window);
    set_icon(window, icon);

    gtk_container_add(GTK_CONTAINER(window), content);
    // The content takes the keyboard focus from the start, not only once the page asks for it.
    gtk_widget_grab_focus(content);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window, "realize", G_CALLBACK(on_realize), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
}

MainWindow::~MainWindow() {
    destroy();
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
}

void MainWindow::show() {
    gtk_widget_show_all(GTK_WIDGET(m_window.get()));
}

void MainWindow::replace_content(GtkWidget* content) {
    auto* window = GTK_CONTAINER(m_window.get());
    if (GtkWidget* shown = gtk_bin_get_child(GTK_BIN(window)))
        gtk_container_remove(window, shown);
    gtk_container_add(window, content);
    gtk_widget_show(content);
    gtk_widget_grab_focus(content);
    m_close_keys_held = false;
}

void MainWindow::destroy() {
    if (!m_destroyed) {
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
    }
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) noexcept {
    if (auto& changed = static_cast<MainWindow*>(self)->m_focus_changed) {
        changed(true);
    }
    return GDK_EVENT_PROPAGATE;
}

gboolean MainWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) noexcept {
    if (auto& changed = static_cast<MainWindow*>(self)->m_focus_changed) {
        changed(false);
    }
    return GDK_EVENT_PROPAGATE;
}

// Asks the window manager for every window function except minimizing; a desktop may ignore the request.
void MainWindow::on_realize(GtkWidget* widget, gpointer) noexcept {
    auto functions = static_cast<GdkWMFunction>(GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_MAXIMIZE | GDK_FUNC_CLOSE);
    gdk_window_set_functions(gtk_widget_get_window(widget), functions);
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
    auto& window = *static_cast<MainWindow*>(self);
    window.m_destroyed = true;
    if (window.m_destroyed_callback) {
        window.m_destroyed_callback();
    }
}

}  // namespace brevora::shell
