#include "shell/automation.hpp"

namespace brevora::shell {
namespace {

// The session asks for a browsing context; the program has exactly one, already on screen.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) noexcept {
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) noexcept {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, automation_application_name);
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Disconnected by itself once the view is gone.
    g_signal_connect_object(session, "create-web-view", G_CALLBACK(on_create_web_view), view, G_CONNECT_DEFAULT);
}

}  // namespace

void enable_automation(WebKitWebContext* context, WebKitWebView* view) {
    g_assert(webkit_web_view_is_controlled_by_automation(view));
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect_object(context, "automation-started", G_CALLBACK(on_automation_started), view, G_CONNECT_DEFAULT);
}

}  // namespace brevora::shell
