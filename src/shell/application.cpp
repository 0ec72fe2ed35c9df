#include "shell/application.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/automation.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gerror.hpp"
#include "shell/glib_handles.hpp"
#include "shell/web_view.hpp"
#include "shell/window.hpp"

namespace brevora::shell {
namespace {

// Everything the running application holds; lives on run_application's stack for the whole event loop.
struct Shell {
    const core::StateRegistry& states;
    const ShellOptions& options;
    std::string token;
    std::unique_ptr<Bridge> bridge;
    std::unique_ptr<WebView> web_view;
    std::unique_ptr<MainWindow> window;
    std::optional<std::string> failure;

    void build(GtkApplication* application);
    void fail(std::string description);
};

void Shell::build(GtkApplication* application) {
    bridge = std::make_unique<Bridge>(states, token);
    WebViewEvents events{
        .close_requested = [this] { window->destroy(); },
        .failed = [this](std::string description) { fail(std::move(description)); },
    };
    web_view = std::make_unique<WebView>(options.page, options.automation, std::move(events));
    if (options.automation) {
        enable_automation(web_view->context(), web_view->view());
    }
    window = std::make_unique<MainWindow>(application, GTK_WIDGET(web_view->view()),
                                          [this](bool focused) { bridge->focus_changed(focused); });
    bridge->attach(web_view->content_manager(), web_view->view(), window->window());
    web_view->load_entry_document();
    window->show();
}

// The process ends with the failure message; no window stays open.
void Shell::fail(std::string description) {
    if (!failure) {
        failure = std::move(description);
    }
    if (window) {
        window->destroy();
    }
}

void on_activate(GtkApplication* application, gpointer shell_pointer) noexcept {
    auto& shell = *static_cast<Shell*>(shell_pointer);
    // Activated again (through D-Bus, say): the one window is there already.
    if (shell.window) {
        gtk_window_present(shell.window->window());
        return;
    }
    try {
        shell.build(application);
    } catch (const std::exception& failure) {
        shell.fail(std::string("the window could not be built: ") + failure.what());
    }
}

}  // namespace

core::result<std::monostate> run_application(const core::StateRegistry& states, const ShellOptions& options) {
    auto token = new_bridge_token();
    if (!token) {
        return core::error{token.message()};
    }

    // The X11 window class (WM_CLASS "brevora", "Brevora") and the Wayland app id ("brevora") both name the
    // desktop entry, brevora.desktop, whose StartupWMClass is "Brevora".
    g_set_prgname("brevora");
    g_set_application_name(window_title);
    gdk_set_program_class(window_title);
    // No arguments for GTK: the command line holds only the path to preview, even one that looks like an option.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = gdk_get_display_arg_name();
        return core::error{display != nullptr && display[0] != '\0' ? std::string("cannot open display ") + display
                                                                     : std::string("cannot open display")};
    }

    Shell shell{states, options, std::move(token).value(), nullptr, nullptr, nullptr, std::nullopt};
    // Not unique: every start previews its own file in its own process and window.
    auto application = adopt(gtk_application_new(application_id, G_APPLICATION_NON_UNIQUE));
    GErrorSlot error;
    if (!g_application_register(G_APPLICATION(application.get()), nullptr, error.out())) {
        return to_error(error.take());
    }
    g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate), &shell);
    int status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);
    g_signal_handlers_disconnect_by_data(application.get(), &shell);

    if (shell.failure) {
        return core::error{*shell.failure};
    }
    if (status != 0) {
        return core::error{"the application ended with status " + std::to_string(status)};
    }
    return std::monostate{};
}

}  // namespace brevora::shell
