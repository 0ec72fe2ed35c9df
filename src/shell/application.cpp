#include "shell/application.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "shell/bridge_script.hpp"
#include "shell/glib_handles.hpp"
#include "shell/preview_window.hpp"
#include "shell/timeline.hpp"
#include "shell/web_view.hpp"
#include "shell/window.hpp"

namespace brevora::shell {
namespace {

// Everything the running application holds; lives on run_application's stack for the whole event loop.
struct Shell {
    std::shared_ptr<const core::PreviewState> state;
    const ShellOptions& options;
    std::string token;
    GMainLoop* loop;
    gobject_ptr<WebKitWebContext> context;
    std::unique_ptr<PreviewWindow> window;
    std::optional<std::string> failure;

    void build();
    void fail(std::string description);
    static gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) noexcept {
        timeline_mark("mapped");
        return GDK_EVENT_PROPAGATE;
    }
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) noexcept {
        if (event == WEBKIT_LOAD_COMMITTED)
            timeline_mark("page-committed");
        else if (event == WEBKIT_LOAD_FINISHED)
            timeline_mark("page-loaded");
    }
};

void Shell::build() {
    // The context may outlive this stack frame in WebKit's hands: it keeps its own hold on the state shown, which
    // the page's keys may change to another file's.
    auto shown = std::make_shared<std::shared_ptr<const core::PreviewState>>(state);
    context = WebView::new_page_context(
        options.page, [shown](WebKitWebView*) { return shown->get(); }, WebProcessSandbox::Off);
    timeline_mark("context-ready");
    PreviewWindowEvents events{
        .failed = [this](std::string description) { fail(std::move(description)); },
        .closed = [this] { g_main_loop_quit(loop); },
        .stepped = [shown](std::shared_ptr<const core::PreviewState> next) { *shown = std::move(next); },
        .unused_arrow = nullptr,
        .context_for = nullptr,
    };
    window = std::make_unique<PreviewWindow>(context.get(), state, std::move(token), options.window_icon,
                                             options.automation, std::move(events));
#ifdef GDK_WINDOWING_WAYLAND
    // The launcher's activation token lets a Wayland compositor give the new window the keyboard (GDK takes an X11
    // startup id from the environment itself).
    const char* activation = std::getenv("XDG_ACTIVATION_TOKEN");
    if (activation != nullptr && activation[0] != '\0' && GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
        gtk_window_set_startup_id(window->window(), activation);
    }
#endif
    timeline_mark("view-loading");
    g_signal_connect(window->window(), "map-event", G_CALLBACK(on_mapped), nullptr);
    g_signal_connect(window->view(), "load-changed", G_CALLBACK(on_load_changed), nullptr);
    window->show();
}

// The process ends with the failure message; no window stays open.
void Shell::fail(std::string description) {
    if (!failure) {
        failure = std::move(description);
    }
    if (window) {
        window->close();
    }
}

}  // namespace

core::result<std::monostate> run_application(std::shared_ptr<const core::PreviewState> state,
                                             const ShellOptions& options) {
    timeline_mark("shell");
    auto token = new_bridge_token();
    if (!token) {
        return core::error{token.message()};
    }

    // The X11 window class (WM_CLASS "brevora", "Brevora") and the Wayland app id ("brevora") both name the
    // desktop entry, brevora.desktop, whose StartupWMClass is "Brevora". No GtkApplication: its D-Bus registration
    // would cost start-up time for nothing (every start is its own process) and turn the Wayland app id into an
    // identifier that names no desktop entry.
    g_set_prgname("brevora");
    g_set_application_name(window_title);
    gdk_set_program_class(window_title);
    // No arguments for GTK: the command line holds only the path to preview, even one that looks like an option.
    const bool display_open = gtk_init_check(nullptr, nullptr);
    timeline_mark("gtk-ready");
    if (!display_open) {
        const char* display = gdk_get_display_arg_name();
        return core::error{display != nullptr && display[0] != '\0' ? std::string("cannot open display ") + display
                                                                    : std::string("cannot open display")};
    }

    // Runs until the window has been destroyed, whoever closed it.
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    Shell shell{std::move(state), options, std::move(token).value(), loop.get(), nullptr, nullptr, std::nullopt};
    try {
        shell.build();
        timeline_mark("window-built");
    } catch (const std::exception& failure) {
        return core::error{std::string("the window could not be built: ") + failure.what()};
    }
    if (!shell.failure) {
        g_main_loop_run(loop.get());
    }
    if (shell.failure) {
        return core::error{*shell.failure};
    }
    return std::monostate{};
}

}  // namespace brevora::shell
