#pragma once
// The native side of the command bridge: receives the page's messages, checks who sent them, hands the page's
// commands to the core dispatcher and answers the window operations that the page is granted (close, focus
// notifications); every other window operation is refused.

#include <gtk/gtk.h>
#include <nlohmann/json_fwd.hpp>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/preview/commands.hpp"
#include "core/preview/state.hpp"
#include "shell/glib_handles.hpp"

namespace brevora::shell {

// One page command on its way to its answer (defined with the bridge).
struct CommandCall;

// What the window's owner does for the page's keys that the bridge cannot do alone.
struct WindowActions {
    std::function<void(bool)> hold_close_keys;  // true: Escape and q go to the page (a field of its own has them)
};

class Bridge {
public:
    // A bridge whose commands read state, or, when state is null, wait: the page's command calls are then held,
    // unanswered, until bind names the state they read. Window operations are answered at once. token: the secret
    // from new_bridge_token.
    Bridge(std::shared_ptr<const core::PreviewState> state, std::string token);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    ~Bridge();

    // Puts the bridge script into manager (top frame, document start, stored page only) and starts answering the
    // messages that view's page sends; window is what the close grant closes, and actions serve the page's keys.
    // Called once.
    void attach(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window, WindowActions actions = {});

    // Gives a waiting bridge the state its commands read and hands the calls held so far to the command thread, in
    // the order they came. Called once.
    void bind(std::shared_ptr<const core::PreviewState> state);

    // Tells the page's focus listeners, once the page has subscribed, that the window gained or lost the focus.
    void focus_changed(bool focused);

private:
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self) noexcept;
    // Answers message through responder, or hands a command to the command thread and returns true: that call is
    // then answered later, on the main thread, through reply.
    [[nodiscard]] bool answer(JSCValue* message, WebKitScriptMessageReply* reply, core::Responder& responder);
    // Answers a window operation the page's keys are granted (protocol::granted_operations); sets later when reply
    // is answered later, on the main thread, in context. False, with responder untouched, for any other name.
    [[nodiscard]] bool answer_granted(const std::string& name, const std::string& args, WebKitScriptMessageReply* reply,
                                      JSCContext* context, core::Responder& responder, bool& later);
    // The file the page names: the previewed file, or the entry name of its folder that args holds as "name" (the
    // image on screen); nothing when the preview has no file or name is not a plain entry name.
    [[nodiscard]] std::optional<std::string> named_file(const nlohmann::json& args) const;
    [[nodiscard]] bool page_is_ours() const;
    void close_window_soon();
    void keep_context_alive();
    static gboolean on_keep_context(gpointer self) noexcept;

    static constexpr guint context_keeping_interval_s = 4;

    // What the commands read; null while the bridge waits for bind. Calls on the command thread hold it too, so it
    // stays for calls still under way when the bridge is gone.
    std::shared_ptr<const core::PreviewState> m_state;
    // The commands run on one thread of their own, in the order they arrive: a command may read and decode a file
    // for seconds, and the window must keep answering keys meanwhile.
    GThreadPool* m_command_thread = nullptr;
    // Set when the bridge goes; calls on the command thread's queue then skip their command.
    std::shared_ptr<std::atomic<bool>> m_abandoned;
    // Command calls that came before bind, in their order.
    std::vector<std::unique_ptr<CommandCall>> m_held;
    // Command calls not yet answered (held or with the command thread); shared with the calls, which count
    // themselves out when answered.
    std::shared_ptr<int> m_outstanding = std::make_shared<int>(0);
    guint m_context_keeper = 0;
    std::string m_token;
    gobject_ptr<WebKitUserContentManager> m_manager;
    gobject_ptr<WebKitWebView> m_view;
    gobject_ptr<GtkWindow> m_window;
    WindowActions m_actions;
    gulong m_message_handler = 0;
    bool m_focus_listened = false;
};

}  // namespace brevora::shell
