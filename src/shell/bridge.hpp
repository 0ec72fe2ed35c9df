#pragma once
// The native side of the command bridge: receives the page's messages, checks who sent them, hands the page's
// commands to the core dispatcher and answers the window operations that the page is granted (close, focus
// notifications); every other window operation is refused.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "core/commands.hpp"
#include "core/state_registry.hpp"
#include "shell/glib_handles.hpp"

namespace brevora::shell {

class Bridge {
public:
    // states: the registry the commands read; it must outlive the bridge. token: the secret from new_bridge_token.
    Bridge(const core::StateRegistry& states, std::string token);
    // A bridge whose commands wait: the page's command calls are held, unanswered, until bind names the state
    // they read. Window operations are answered at once.
    explicit Bridge(std::string token);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    ~Bridge();

    // Puts the bridge script into manager (top frame, document start, stored page only) and starts answering the
    // messages that view's page sends; window is what the close grant closes. Called once.
    void attach(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window);

    // Runs one command inside whatever surroundings the caller needs (the warm instance: the caller's working
    // folder); it calls command once, or not at all when those surroundings cannot be had (the call is then
    // rejected).
    using CommandScope = std::function<void(const std::function<void()>& command)>;

    // Gives a waiting bridge the state its commands read (which must outlive the bridge) and answers the calls
    // held so far; every command from then on runs inside scope, when one is given. Called once.
    void bind(const core::StateRegistry& states, CommandScope scope = {});

    // Tells the page's focus listeners, once the page has subscribed, that the window gained or lost the focus.
    void focus_changed(bool focused);

private:
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self) noexcept;
    struct HeldCall;
    void answer(JSCValue* message, WebKitScriptMessageReply* reply, core::Responder& responder);
    void run_command(const std::string& name, const std::string& args, core::Responder& responder);
    [[nodiscard]] bool page_is_ours() const;
    void close_window_soon();

    const core::StateRegistry* m_states = nullptr;
    CommandScope m_scope;
    std::vector<HeldCall> m_held;
    std::string m_token;
    gobject_ptr<WebKitUserContentManager> m_manager;
    gobject_ptr<WebKitWebView> m_view;
    gobject_ptr<GtkWindow> m_window;
    gulong m_message_handler = 0;
    bool m_focus_listened = false;
};

}  // namespace brevora::shell
