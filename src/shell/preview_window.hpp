#pragma once
// One preview window as the cold start and the warm instance both build it: the command bridge, the web view on the
// stored page and the program's window around it, wired to each other.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/preview/state.hpp"
#include "shell/bridge.hpp"
#include "shell/glib_handles.hpp"
#include "shell/web_view.hpp"
#include "shell/window.hpp"

namespace brevora::shell {

struct PreviewWindowEvents {
    std::function<void(std::string)> failed;  // the page's web process ended abnormally; with its reason
    std::function<void()> closed;             // the window is gone, however it was closed
    // The window now shows the preview of another file of the folder, whose state this is (the page's keys step).
    std::function<void(std::shared_ptr<const core::PreviewState>)> stepped;
    // An arrow key, without modifiers, that the page has no use for (nothing to scroll or step to that way).
    std::function<void(GtkDirectionType)> unused_arrow;
    // The web context for the page of the file at path that a step leads to; unset: the window's own.
    std::function<WebKitWebContext*(const std::string& path)> context_for;
};

class PreviewWindow {
public:
    // Builds the window, not yet shown, around a web view in context (from WebView::new_page_context) and starts
    // loading the stored page. The page's commands read state, or wait until bind when it is null. token: the
    // bridge's secret from new_bridge_token. icon: as MainWindow takes it. automation: the view is driven by
    // WebDriver (the test build only). The page and the window frame close the window; events.closed then runs,
    // but not while the PreviewWindow itself is being destroyed.
    PreviewWindow(WebKitWebContext* context, std::shared_ptr<const core::PreviewState> state, std::string token,
                  std::span<const std::uint8_t> icon, bool automation, PreviewWindowEvents events);
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;
    ~PreviewWindow();

    // Gives a page whose commands wait the state they read (see Bridge::bind). Called once.
    void bind(std::shared_ptr<const core::PreviewState> state);

    // Shows the next (direction 1) or previous (-1) file of the shown file's folder in this window, once the folder
    // has been listed on a worker thread: a new page with a bridge of its own on the same web context, so nothing of
    // the file shown before stays with the new one; events.stepped then names its state. Nothing happens at either
    // end of the folder, or when the window has gone meanwhile.
    void step(int direction);

    void show();
    // Destroys the window; harmless when it is gone already.
    void close();

    [[nodiscard]] GtkWindow* window() const noexcept { return m_window->window(); }
    [[nodiscard]] WebKitWebView* view() const noexcept { return m_web_view->view(); }

private:
    struct ArrowQuestion {
        PreviewWindow* window;
        GtkDirectionType direction;
    };
    static gboolean on_arrow_key(GtkWidget* widget, GdkEventKey* key, gpointer self) noexcept;
    static void on_arrow_answer(GObject* view, GAsyncResult* result, gpointer question) noexcept;

    // The bridge and the web view of one page, wired to this window; the view starts loading the stored page.
    void build_page(std::shared_ptr<const core::PreviewState> state, std::string token);
    // Attaches the bridge to the page and the window, and starts loading the stored page.
    void attach_page();
    // Shows state's preview in place of the one shown.
    void replace(std::shared_ptr<const core::PreviewState> state, std::string token);
    static void on_neighbour_found(GObject* source, GAsyncResult* result, gpointer self) noexcept;

    gobject_ptr<WebKitWebContext> m_context;
    bool m_automation = false;
    PreviewWindowEvents m_events;
    bool m_ending = false;
    // The preview shown; null while a hidden page waits for bind.
    std::shared_ptr<const core::PreviewState> m_state;
    // Cancels a step still under way when the window goes.
    gobject_ptr<GCancellable> m_stepping;
    // Steps asked for while one was under way: their sum, taken once it has shown its file.
    int m_steps_waiting = 0;
    // Cancels the questions still on their way to the page when the window goes.
    gobject_ptr<GCancellable> m_pending{g_cancellable_new()};
    // Declared in the order they are built; they go in the reverse one: the window first, which holds the view,
    // and the bridge last, which answers what the page still waits for.
    std::unique_ptr<Bridge> m_bridge;
    std::unique_ptr<WebView> m_web_view;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace brevora::shell
