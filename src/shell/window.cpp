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

gboolean on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer) noexcept {
    if (!is_close_key(*key))
        return GDK_EVENT_PROPAGATE;
    gtk_window_close(GTK_WINDOW(widget));
    return GDK_EVENT_STOP;
}

}  // namespace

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
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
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
