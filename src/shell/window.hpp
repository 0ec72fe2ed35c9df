#pragma once
// The program's one window: its fixed settings, its icon and its dark background, and its focus changes.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <span>

#include "shell/glib_handles.hpp"

namespace brevora::shell {

inline constexpr const char* window_title = "Brevora";
inline constexpr int window_width = 800;
inline constexpr int window_height = 600;
inline constexpr int window_icon_size = 32;

class MainWindow {
public:
    // Creates the window with the settings of the program, holding content (a widget that fills it), with icon as
    // its icon when it holds 32 by 32 RGBA pixels (the pixels must outlive the window). focus_changed receives true
    // when the window gains the focus and false when it loses it; destroyed runs once the window is gone, however it
    // was closed.
    MainWindow(GtkWidget* content, std::span<const std::uint8_t> icon, std::function<void(bool)> focus_changed,
               std::function<void()> destroyed);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow();

    [[nodiscard]] GtkWindow* window() const noexcept { return m_window.get(); }

    // Shows the window and everything in it.
    void show();

    // Puts content in the place of the window's content (whose owner keeps its reference), shown and focused.
    void replace_content(GtkWidget* content);

    // While held, Escape and q go to the content instead of closing the window: a field of the page takes them.
    void hold_close_keys(bool held) noexcept { m_close_keys_held = held; }

    // step receives 1 for Alt+Right and -1 for Alt+Left, which the window answers itself.
    void set_step_handler(std::function<void(int)> step) { m_step = std::move(step); }

    // Destroys the window; harmless when it is gone already.
    void destroy();

private:
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer self) noexcept;
    static gboolean on_focus_in(GtkWidget* widget, GdkEventFocus* event, gpointer self) noexcept;
    static gboolean on_focus_out(GtkWidget* widget, GdkEventFocus* event, gpointer self) noexcept;
    static void on_realize(GtkWidget* widget, gpointer self) noexcept;
    static void on_destroy(GtkWidget* widget, gpointer self) noexcept;

    gobject_ptr<GtkWindow> m_window;
    std::function<void(bool)> m_focus_changed;
    std::function<void()> m_destroyed_callback;
    std::function<void(int)> m_step;
    bool m_destroyed = false;
    bool m_close_keys_held = false;
};

}  // namespace brevora::shell
