#pragma once
// The web view that shows the stored page, in a web context of its own that keeps nothing between runs, with the
// program's settings and the policies that keep it on the stored page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/glib_handles.hpp"
#include "shell/page_scheme.hpp"
#include "shell/page_table.hpp"

namespace brevora::shell {

struct WebViewEvents {
    std::function<void()> close_requested;    // the page or an automation client closed the view
    std::function<void(std::string)> failed;  // the web process ended abnormally; with its reason
};

// Whether a context's web processes run in WebKit's bubblewrap sandbox (their own namespaces, no home folder, a
// system-call filter). Starting one in it costs about 20 ms more, which a cold start would pay on its way to first
// content; the warm instance starts its web processes ahead of the previews they show.
enum class WebProcessSandbox { Off, On };

class WebView {
public:
    // Creates the web view in context, a context from new_page_context that several views may share (with its web
    // processes). automation: the view is created controlled by automation, for WebDriver (the test build only; see
    // enable_automation).
    WebView(WebKitWebContext* context, bool automation, WebViewEvents events);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    ~WebView();

    // An ephemeral web context serving table under our scheme, and each view's local images from the file that
    // states_of finds for it, its web processes in the sandbox as asked; table must outlive it.
    [[nodiscard]] static gobject_ptr<WebKitWebContext> new_page_context(const PageTable& table, StatesOfView states_of,
                                                                        WebProcessSandbox sandbox);

    [[nodiscard]] WebKitWebView* view() const noexcept { return m_view.get(); }
    [[nodiscard]] WebKitWebContext* context() const noexcept { return m_context.get(); }
    [[nodiscard]] WebKitUserContentManager* content_manager() const noexcept { return m_manager.get(); }

    // Starts loading the entry document of the stored page.
    void load_entry_document();

private:
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) noexcept;
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) noexcept;
    static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                    WebKitHitTestResult* hit, gpointer self) noexcept;
    static void on_close(WebKitWebView* view, gpointer self) noexcept;
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) noexcept;

    void decide_navigation(WebKitNavigationPolicyDecision* decision);

    gobject_ptr<WebKitWebContext> m_context;
    gobject_ptr<WebKitUserContentManager> m_manager;
    gobject_ptr<WebKitWebView> m_view;
    WebViewEvents m_events;
    bool m_entry_shown = false;
};

}  // namespace brevora::shell
