#include "shell/bridge.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/preview/commands.hpp"
#include "core/preview/state.hpp"
#include "core/text/excerpt.hpp"
#include "core/text/path_text.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/bridge_script.hpp"
#include "shell/desktop_actions.hpp"
#include "shell/page_address.hpp"
#include "shell/timeline.hpp"

namespace brevora::shell {

// One page command on its way through the command thread: what the page asked, the page's reply (referenced until
// the answer is delivered) and the answer.
struct CommandCall final : core::Responder {
    std::shared_ptr<const core::PreviewState> state;
    // Set when the bridge goes: a call not yet started is then answered without running.
    std::shared_ptr<const std::atomic<bool>> abandoned;
    std::string name;
    std::string args;
    WebKitScriptMessageReply* reply = nullptr;
    // The context of the page's message, in which the answer is made: WebKit's shared context at the time, which it
    // keeps while calls are outstanding (see Bridge::keep_context_alive).
    gobject_ptr<JSCContext> context;
    // The bridge's count of calls not yet answered, for as long as anyone holds it.
    std::shared_ptr<int> outstanding;
    bool known = false;
    bool resolved = false;
    // The JSON answer when resolved (shared with the stored record, which may be tens of megabytes), else the
    // rejection's text.
    std::shared_ptr<const std::string> answer;
    std::string rejection;

    CommandCall() = default;
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;
    ~CommandCall() override {
        if (reply != nullptr)
            webkit_script_message_reply_unref(reply);
    }
    void resolve(const std::string& json_value) override {
        resolve_shared(std::make_shared<const std::string>(json_value));
    }
    void resolve_shared(std::shared_ptr<const std::string> json_value) override {
        resolved = true;
        answer = std::move(json_value);
    }
    void reject(std::string message) override {
        resolved = false;
        rejection = std::move(message);
    }
};

namespace {

constexpr std::string_view refused_caller = "bridge call refused: the caller is not the stored page";

// Answers one page message exactly once: a resolve or reject after the first is a programmer error, and a
// responder that goes out of scope unanswered rejects, so the page's promise never hangs.
class ReplyResponder final : public core::Responder {
public:
    ReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context) : m_reply(reply), m_context(context) {}
    ReplyResponder(const ReplyResponder&) = delete;
    ReplyResponder& operator=(const ReplyResponder&) = delete;
    ~ReplyResponder() override {
        if (!m_answered) {
            reject("the call was not answered");
        }
    }

    void resolve(const std::string& json_value) override {
        g_assert(!m_answered);
        m_answered = true;
        // Made in the page message's own engine. An engine of its own for large answers, which collected them
        // sooner, corrupted the heap the replies share, whether it was ended after each answer or kept.
        auto value = adopt(jsc_value_new_from_json(m_context, json_value.c_str()));
        if (!value) {
            webkit_script_message_reply_return_error_message(m_reply, "the answer is not valid JSON");
            return;
        }
        webkit_script_message_reply_return_value(m_reply, value.get());
    }

    void reject(std::string message) override {
        g_assert(!m_answered);
        m_answered = true;
        webkit_script_message_reply_return_error_message(m_reply, message.c_str());
    }

    [[nodiscard]] bool answered() const noexcept { return m_answered; }
    // The call is answered elsewhere (by the command thread's delivery).
    void hand_off() noexcept { m_answered = true; }

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
    bool m_answered = false;
};

// On the main thread: gives the command thread's answer to the page.
gboolean deliver_command_answer(gpointer data) noexcept {
    std::unique_ptr<CommandCall> call(static_cast<CommandCall*>(data));
    --*call->outstanding;
    try {
        ReplyResponder responder(call->reply, call->context.get());
        if (!call->known) {
            responder.reject(core::unknown_command_message(call->name));
        } else if (call->resolved) {
            responder.resolve(*call->answer);
            if (call->name == "get_file_preview")
                timeline_mark("record-answered");
        } else {
            responder.reject(std::move(call->rejection));
        }
    } catch (...) {
        // Only an allocation failure gets here; the responder has rejected the call on its way out.
    }
    return G_SOURCE_REMOVE;
}

constexpr const char* closed_message = "the preview was closed";

// On the command thread: runs one command, then hands the answer to the main thread, which owns the page's reply
// and frees the call.
void run_command_call(gpointer data, gpointer) noexcept {
    auto* call = static_cast<CommandCall*>(data);
    try {
        if (call->abandoned->load()) {
            call->known = true;
            call->reject(closed_message);
        } else {
            call->known = core::dispatch_command(*call->state, call->name, call->args, *call);
        }
    } catch (const std::exception& failure) {
        call->known = true;
        call->reject(std::string("internal error: ") + failure.what());
    } catch (...) {
        call->known = true;
        call->reject("internal error");
    }
    // Always through a source on the default context, never g_main_context_invoke: that runs the function here,
    // on this thread, whenever it can acquire the context (for instance once the main loop has returned), and the
    // reply and its JavaScript values must only ever be touched on the main thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, deliver_command_answer, call, nullptr);
}

// The string property name of the message object, or nothing when it is missing or not a string.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    auto property = adopt(jsc_value_object_get_property(object, name));
    if (!property || !jsc_value_is_string(property.get())) {
        return std::nullopt;
    }
    // As bytes with their length: a NUL inside the text must not cut it, or "get_file_preview\0x" would run a command.
    gbytes_ptr bytes(jsc_value_to_string_as_bytes(property.get()));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return data == nullptr ? std::string() : std::string(data, size);
}

// Compares all of both texts, so the time taken says nothing about how much of the token matched.
bool same_secret(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    }
    return difference == 0;
}

}  // namespace

Bridge::Bridge(std::shared_ptr<const core::PreviewState> state, std::string token)
    : m_abandoned(std::make_shared<std::atomic<bool>>(false)), m_token(std::move(token)) {
    m_command_thread = g_thread_pool_new(run_command_call, nullptr, 1, FALSE, nullptr);
    if (state)
        bind(std::move(state));
}

Bridge::~Bridge() {
    // Calls not yet started go through the thread unrun, so that each is answered and freed on the main thread
    // (GLib would drop them unfreed, with their replies); the one under way finishes on its own. The pool ends by
    // itself after the last of them: the bridge does not wait for a read or decode that may take seconds.
    m_abandoned->store(true);
    g_thread_pool_free(m_command_thread, FALSE, FALSE);
    if (m_context_keeper != 0) {
        g_source_remove(m_context_keeper);
    }
    // Calls still held when the page goes are answered, so that nothing in the web process waits on them.
    for (auto& call : m_held) {
        webkit_script_message_reply_return_error_message(call->reply, closed_message);
    }
    m_held.clear();
    if (m_manager && m_message_handler != 0) {
        g_signal_handler_disconnect(m_manager.get(), m_message_handler);
    }
}

void Bridge::attach(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window, WindowActions actions) {
    g_assert(!m_manager);
    m_manager = retain(manager);
    m_view = retain(view);
    m_window = retain(window);
    m_actions = std::move(actions);

    // Injected only into the stored page's top frame: no other document or frame ever gets the token.
    auto source = bridge_script(m_token);
    std::string allowed = std::string(page_origin) + "/*";
    const char* const allow_list[] = {allowed.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    std::string handler(protocol::message_handler);
    std::string signal = "script-message-with-reply-received::" + handler;
    m_message_handler = g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
}

void Bridge::bind(std::shared_ptr<const core::PreviewState> state) {
    g_assert(!m_state && state);
    m_state = std::move(state);
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& call : held) {
        call->state = m_state;
        call->abandoned = m_abandoned;
        g_thread_pool_push(m_command_thread, call.release(), nullptr);
    }
}

void Bridge::focus_changed(bool focused) {
    if (!m_focus_listened || !page_is_ours()) {
        return;
    }
    auto script = focus_changed_script(focused);
    webkit_web_view_evaluate_javascript(m_view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) noexcept {
    ReplyResponder responder(reply, jsc_value_get_context(message));
    try {
        if (static_cast<Bridge*>(self)->answer(message, reply, responder))
            responder.hand_off();
    } catch (const std::exception& failure) {
        if (!responder.answered()) {
            responder.reject(std::string("internal error: ") + failure.what());
        }
    } catch (...) {
        if (!responder.answered()) {
            responder.reject("internal error");
        }
    }
    return TRUE;
}

bool Bridge::answer(JSCValue* message, WebKitScriptMessageReply* reply, core::Responder& responder) {
    // Asked of the web view itself at the moment of the call: nothing the message says about its sender counts.
    if (!page_is_ours() || !jsc_value_is_object(message)) {
        responder.reject(std::string(refused_caller));
        return false;
    }
    auto token = string_property(message, "token");
    auto kind = string_property(message, "kind");
    auto name = string_property(message, "name");
    auto args = string_property(message, "args");
    if (!token || !same_secret(*token, m_token) || !kind || !name || !args) {
        responder.reject(std::string(refused_caller));
        return false;
    }

    if (*kind == protocol::command_kind) {
        auto call = std::make_unique<CommandCall>();
        call->state = m_state;
        call->abandoned = m_abandoned;
        call->name = std::move(*name);
        call->args = std::move(*args);
        call->context = retain(jsc_value_get_context(message));
        call->reply = webkit_script_message_reply_ref(reply);
        call->outstanding = m_outstanding;
        ++*m_outstanding;
        keep_context_alive();
        if (!m_state) {
            m_held.push_back(std::move(call));
        } else {
            g_thread_pool_push(m_command_thread, call.release(), nullptr);
        }
        return true;
    }
    if (*kind != protocol::shell_kind) {
        responder.reject(std::string(refused_caller));
        return false;
    }
    bool answered_later = false;
    if (*name == protocol::close_operation) {
        responder.resolve("null");
        close_window_soon();
    } else if (*name == protocol::listen_focus_operation) {
        m_focus_listened = true;
        responder.resolve("null");
    } else if (!answer_granted(*name, *args, reply, jsc_value_get_context(message), responder, answered_later)) {
        responder.reject("shell operation not permitted: " + core::excerpt(*name));
    }
    return answered_later;
}

// WebKit makes the values of page messages in a JavaScript context of its own, and takes the answers to them only
// in that same context; it drops the context after 10 s in which no message or answer passed, and makes a new one
// for the next. A call answered later than that (the hidden page's first call, held until a request comes, or a
// long decode in a quiet window) would be answered in a context WebKit no longer uses, which crashed the process.
// While calls are outstanding, a no-op script run in the page every few seconds has WebKit use its context, which
// so stays the one the calls came in.
void Bridge::keep_context_alive() {
    if (m_context_keeper == 0) {
        m_context_keeper = g_timeout_add_seconds(context_keeping_interval_s, on_keep_context, this);
    }
}

gboolean Bridge::on_keep_context(gpointer self) noexcept {
    auto& bridge = *static_cast<Bridge*>(self);
    if (*bridge.m_outstanding == 0) {
        bridge.m_context_keeper = 0;
        return G_SOURCE_REMOVE;
    }
    webkit_web_view_evaluate_javascript(
        bridge.m_view.get(), "void 0", -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer) {
            // The result is made in WebKit's context, which is the point; it is not needed.
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                g_object_unref(value);
        },
        nullptr);
    return G_SOURCE_CONTINUE;
}

std::optional<std::string> Bridge::named_file(const nlohmann::json& args) const {
    const std::optional<std::string> path = m_state ? m_state->file_path.path() : std::nullopt;
    if (!path)
        return std::nullopt;
    std::string file = *path;
    const auto name = args.find("name");
    if (name != args.end() && name->is_string()) {
        const std::string& entry = name->get_ref<const std::string&>();
        const auto directory = core::directory_of_path(*path);
        if (entry.empty() || entry == "." || entry == ".." ||
            entry.find_first_of(std::string_view("/\0", 2)) != std::string::npos || !directory)
            return std::nullopt;
        file = directory->empty() ? entry : core::joined_path(*directory, entry);
    }
    return core::path_in_folder(file, m_state->file_path.folder());
}

bool Bridge::answer_granted(const std::string& name, const std::string& args_text, WebKitScriptMessageReply* reply,
                            JSCContext* context, core::Responder& responder, bool& later) {
    const auto granted = [&](std::string_view operation) { return name == operation; };
    if (!granted(protocol::fullscreen_operation) && !granted(protocol::open_operation) &&
        !granted(protocol::copy_operation) && !granted(protocol::hold_keys_operation))
        return false;
    const nlohmann::json args = nlohmann::json::parse(args_text, nullptr, false);
    if (!args.is_object()) {
        responder.reject("invalid arguments for " + name);
        return true;
    }
    if (granted(protocol::fullscreen_operation)) {
        toggle_fullscreen(m_window.get());
    } else if (granted(protocol::hold_keys_operation)) {
        const auto held = args.find("held");
        if (m_actions.hold_close_keys)
            m_actions.hold_close_keys(held != args.end() && held->is_boolean() && held->get<bool>());
    } else {
        const std::optional<std::string> file = named_file(args);
        if (!file) {
            responder.reject("no file to " + std::string(granted(protocol::open_operation) ? "open" : "copy"));
            return true;
        }
        if (granted(protocol::open_operation)) {
            // Answered once the application has started, or could not.
            open_with_default_application(*file, m_window.get(), reply, context);
            later = true;
            return true;
        }
        const auto image = args.find("image");
        copy_file_to_clipboard(*file, image != args.end() && image->is_boolean() && image->get<bool>(), m_window.get());
    }
    responder.resolve("null");
    return true;
}

bool Bridge::page_is_ours() const {
    const char* uri = webkit_web_view_get_uri(m_view.get());
    return uri != nullptr && is_entry_document(uri);
}

// gtk_window_close sends the delete event from an idle callback, as a click on the frame's close button would: the
// reply is on its way first, and the web view is not torn down inside its own message signal.
void Bridge::close_window_soon() {
    gtk_window_close(m_window.get());
}

}  // namespace brevora::shell
