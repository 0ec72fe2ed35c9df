#include "shell/web_view.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "shell/network_defences.hpp"
#include "shell/page_address.hpp"
#include "shell/page_scheme.hpp"
#include "shell/theme.hpp"

namespace brevora::shell {
namespace {

// What the context menu keeps: copying, and editing inside a text field. Everything else (reload, back, forward,
// stop, opening or downloading links, images and media, the inspector) would leave the page or the program.
constexpr WebKitContextMenuAction kept_menu_actions[] = {
    WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
};

bool kept_in_menu(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item)) {
        return true;
    }
    return std::ranges::find(kept_menu_actions, webkit_context_menu_item_get_stock_action(item)) !=
           std::end(kept_menu_actions);
}

// Separators that no longer separate anything (at either end, or next to another) go as well.
void tidy_separators(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> items;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        items.push_back(static_cast<WebKitContextMenuItem*>(node->data));
    }
    bool previous_was_separator = true;
    for (auto* item : items) {
        bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && previous_was_separator) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        previous_was_separator = separator;
    }
    guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        auto* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (webkit_context_menu_item_is_separator(last)) {
            webkit_context_menu_remove(menu, last);
        }
    }
}

gobject_ptr<WebKitSettings> page_settings() {
    auto settings = adopt(webkit_settings_new());
    auto* s = settings.get();
    webkit_settings_set_enable_javascript(s, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(s, FALSE);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_enable_page_cache(s, FALSE);
    // Our scheme counts as local (so that the media element may play the previewed file: URL, see page_scheme.cpp);
    // without this, the engine would give each local page an origin of its own path, and the page's worker and its
    // scripts would become another origin's. No file: document is ever shown, and the page's policy keeps file:
    // URLs out of everything but media.
    webkit_settings_set_allow_file_access_from_file_urls(s, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_modal_dialogs(s, FALSE);
    // One static 800 x 600 page, whose only motion is the image's transform when zoomed or panned: the CPU composites
    // that in a frame, and the first paint does not wait for a GL context and the compositing thread to come up.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    disable_network_features(s);
    return settings;
}

}  // namespace

gobject_ptr<WebKitWebContext> WebView::new_page_context(const PageTable& table, StatesOfView states_of,
                                                        WebProcessSandbox sandbox) {
    // Ephemeral: cookies, storage and caches live in memory only, so a run writes nothing to the user's home.
    auto context = adopt(webkit_web_context_new_ephemeral());
    // The page comes through the program's own scheme: a sandboxed web process needs no path of the user's.
    webkit_web_context_set_sandbox_enabled(context.get(), sandbox == WebProcessSandbox::On ? TRUE : FALSE);
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_spell_checking_enabled(context.get(), FALSE);
    register_page_scheme(context.get(), table, std::move(states_of));
    route_network_nowhere(context.get());
    return context;
}

WebView::WebView(WebKitWebContext* context, bool automation, WebViewEvents events)
    : m_context(retain(context)), m_events(std::move(events)) {
    m_manager = adopt(webkit_user_content_manager_new());
    // WebDriver drives the view through the automation session, not the inspector: developer tools stay off.
    auto settings = page_settings();
    auto policies = page_website_policies();
    auto* widget = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "user-content-manager",
                                m_manager.get(), "settings", settings.get(), "website-policies", policies.get(),
                                "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr);
    m_view = gobject_ptr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
    const GdkRGBA background = page_background.gdk();
    webkit_web_view_set_background_color(m_view.get(), &background);

    // Dropped files are taken by no one: the view is no drop target, and a drop would be refused as a navigation.
    gtk_drag_dest_unset(GTK_WIDGET(m_view.get()));

    g_signal_connect(m_view.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view.get(), "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view.get(), "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(m_view.get(), "close", G_CALLBACK(on_close), this);
    g_signal_connect(m_view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

WebView::~WebView() {
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
}

void WebView::load_entry_document() {
    std::string uri(entry_document_uri);
    webkit_web_view_load_uri(m_view.get(), uri.c_str());
}

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) noexcept {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        static_cast<WebView*>(self)->decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // Only our own files become documents; anything else would be shown elsewhere or downloaded.
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        auto* request = webkit_response_policy_decision_get_request(response_decision);
        const char* uri = webkit_uri_request_get_uri(request);
        bool ours = uri != nullptr && is_stored_page_uri(uri) &&
                    webkit_response_policy_decision_is_mime_type_supported(response_decision);
        ours ? webkit_policy_decision_use(decision) : webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    default:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
}

void WebView::decide_navigation(WebKitNavigationPolicyDecision* decision) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                   webkit_navigation_action_is_user_gesture(action);
    auto verdict = uri == nullptr ? NavigationVerdict::refuse : judge_navigation(uri, m_entry_shown, clicked);
    switch (verdict) {
    case NavigationVerdict::allow:
        m_entry_shown = true;
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return;
    case NavigationVerdict::open_externally: {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        auto* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(m_view.get()));
        GErrorSlot error;
        // A desktop without a handler for the link simply does not open it; the preview is unaffected.
        const std::string link = external_link(uri);
        (void)gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, link.c_str(),
                                     GDK_CURRENT_TIME, error.out());
        return;
    }
    case NavigationVerdict::refuse:
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return;
    }
}

// No page ever gets a second web view or window.
GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept {
    return nullptr;
}

gboolean WebView::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) noexcept {
    std::vector<WebKitContextMenuItem*> removed;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (!kept_in_menu(item)) {
            removed.push_back(item);
        }
    }
    for (auto* item : removed) {
        webkit_context_menu_remove(menu, item);
    }
    tidy_separators(menu);
    // An empty menu is not shown at all.
    if (webkit_context_menu_get_n_items(menu) == 0) {
        return TRUE;
    }
    // Styled on the first right-click rather than at start-up: a run that never opens the menu pays nothing for it.
    use_dark_menus(GTK_WIDGET(view));
    return FALSE;
}

void WebView::on_close(WebKitWebView*, gpointer self) noexcept {
    auto& events = static_cast<WebView*>(self)->m_events;
    if (events.close_requested) {
        events.close_requested();
    }
}

void WebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) noexcept {
    auto& events = static_cast<WebView*>(self)->m_events;
    if (!events.failed) {
        return;
    }
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        events.failed("the page's web process crashed");
        break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        events.failed("the page's web process exceeded its memory limit");
        break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
    default:
        break;
    }
}

}  // namespace brevora::shell
