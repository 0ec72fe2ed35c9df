#include "shell/warm_instance.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/parent_handle.hpp"
#include "core/preview/mime_table.hpp"
#include "core/preview/startup.hpp"
#include "core/text/path_text.hpp"
#include "handoff/listener.hpp"
#include "handoff/location.hpp"
#include "handoff/server.hpp"
#include "shell/bridge_script.hpp"
#include "shell/idle_memory.hpp"
#include "shell/parent_window.hpp"
#include "shell/preview_window.hpp"
#include "shell/previewer_service.hpp"
#include "shell/web_view.hpp"
#include "shell/window.hpp"

namespace brevora::shell {
namespace {

// After a window shows, the next hidden page is built this much later, when the shown page has drawn.
constexpr guint spare_delay_ms = 300;
// A hidden page whose web process dies is replaced; after this many in a row the instance gives up.
constexpr int spare_failures_allowed = 3;
// Once the hidden page has a file, it asks for the file's first screen (image-first-screen.js), which a page that
// started with its file asks for as it starts: a picture's smaller copy is then on screen as soon as it is made,
// whatever the record still takes.
// Callers between connecting and the go-ahead that the instance holds at once; the rest wait in the socket's backlog
// (or, once it is full, start cold).
constexpr std::size_t waiting_callers_allowed = 8;
// How long the instance stops accepting when the process or the system is short of descriptors or memory.
constexpr guint accept_back_off_ms = 250;
constexpr const char* first_screen_prefetch_script =
    "if (typeof prefetchFirstScreen === 'function') { void prefetchFirstScreen(); }";

class Instance;

// Whether the page of a file of this name has the web engine read the file from the disk itself (a video or a song,
// which its media element plays from the file's address), judged by the name alone: nothing is opened on the way.
bool plays_from_disk(const core::PathName& name) {
    if (!name.extension)
        return false;
    const std::optional<std::string_view> type = core::mime_type_for_extension(*name.extension);
    return type && (type->starts_with("video/") || type->starts_with("audio/"));
}

void leave_folder() noexcept {
    // The root folder is always there to enter.
    [[maybe_unused]] const int entered = chdir("/");
}

// One window: first the hidden page waiting for a request, then the shown preview of one caller.
struct Preview {
    Instance& instance;
    handoff::Caller caller;
    std::shared_ptr<const core::PreviewState> state;
    std::string startup_id;
    guint caller_watch = 0;
    std::optional<std::string> failure;
    // A preview that a file manager asked for over the bus: the file as it named it, and its window.
    bool from_file_manager = false;
    std::string file_manager_uri;
    std::string parent_handle;
    gobject_ptr<GdkWindow> parent;
    // Declared last: the window goes before the caller's connection and the state.
    std::unique_ptr<PreviewWindow> page;

    explicit Preview(Instance& owner) : instance(owner) {}
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;
    ~Preview();
};

// A caller between connecting and the go-ahead.
struct Pending {
    Instance& instance;
    handoff::PendingCaller caller;
    guint watch = 0;
    guint timeout = 0;

    Pending(Instance& owner, handoff::Caller accepted, std::string display)
        : instance(owner), caller(std::move(accepted), std::move(display)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        if (watch != 0)
            g_source_remove(watch);
        if (timeout != 0)
            g_source_remove(timeout);
    }
};

class Instance {
public:
    Instance(const ShellOptions& options, handoff::Listener listener, std::string display, unsigned linger_ms,
             bool activated)
        : m_options(options),
          m_listener(std::move(listener)),
          m_display(std::move(display)),
          m_linger_ms(linger_ms),
          m_activated(activated) {}
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance();

    int run();

    void window_closed(Preview& preview);
    // The context whose pages show the file at path: the sandboxed one, or for a video or a song, which the web
    // engine reads from the disk itself (plays_from_disk), the one without the sandbox, made when first needed.
    WebKitWebContext* context_for(const std::string& path);
    // The state of the shown preview in view, or null.
    [[nodiscard]] const core::PreviewState* state_of(WebKitWebView* view) const;
    void page_failed(Preview& preview, std::string description);
    void show_for_file_manager(PreviewerRequest request);
    void close_for_file_manager();
    void arrow_unused(const Preview& preview, GtkDirectionType direction);

private:
    static gboolean on_listener(gint fd, GIOCondition condition, gpointer self) noexcept;
    static gboolean on_listen_again(gpointer self) noexcept;
    static gboolean on_pending(gint fd, GIOCondition condition, gpointer pending) noexcept;
    static gboolean on_pending_timeout(gpointer pending) noexcept;
    static gboolean on_caller(gint fd, GIOCondition condition, gpointer preview) noexcept;
    static gboolean on_linger_end(gpointer self) noexcept;
    static gboolean on_stop_signal(gpointer self) noexcept;
    static gboolean on_make_spare(gpointer self) noexcept;
    static gboolean on_sweep(gpointer self) noexcept;
    static void on_window_realize(GtkWidget* widget, gpointer preview) noexcept;

    std::unique_ptr<Preview> make_page(WebKitWebContext* context);
    void schedule_spare(guint delay_ms);
    void read_pending(Pending& pending);
    void drop_pending(Pending& pending);
    void show(Pending& pending);
    // The page for a preview of argument: the hidden page, or a new one; one in the context whose web processes are
    // not sandboxed when the web engine reads the file itself (plays_from_disk).
    std::unique_ptr<Preview> take_page(const std::optional<std::string>& argument);
    void present(std::unique_ptr<Preview> preview, const std::optional<std::string>& argument,
                 const std::string& folder);
    [[nodiscard]] Preview* file_manager_preview() const;
    void publish_shown();
    void retire(Preview& preview);
    void update_linger();
    void listen(guint delay_ms);

    const ShellOptions& m_options;
    handoff::Listener m_listener;
    std::string m_display;
    unsigned m_linger_ms;
    bool m_activated;
    GMainLoop* m_loop = nullptr;
    gobject_ptr<WebKitWebContext> m_context;
    // For the videos and songs that the web engine reads from the disk itself, which a sandboxed web process cannot.
    gobject_ptr<WebKitWebContext> m_unsandboxed_context;
    std::unique_ptr<Preview> m_spare;
    std::list<std::unique_ptr<Preview>> m_shown;
    std::list<std::unique_ptr<Pending>> m_pending;
    std::vector<std::unique_ptr<Preview>> m_retired;
    guint m_listener_watch = 0;
    guint m_listen_again = 0;
    guint m_linger = 0;
    guint m_spare_timer = 0;
    guint m_sweep = 0;
    int m_spare_failures = 0;
    // Declared last: it goes first, before the windows whose requests it hands on.
    std::unique_ptr<PreviewerService> m_previewer;
};

Preview::~Preview() {
    if (caller_watch != 0)
        g_source_remove(caller_watch);
}

Instance::~Instance() {
    for (guint source : {m_listener_watch, m_listen_again, m_linger, m_spare_timer, m_sweep}) {
        if (source != 0)
            g_source_remove(source);
    }
    m_previewer.reset();
    m_pending.clear();
    m_shown.clear();
    m_spare.reset();
    m_retired.clear();
}

std::unique_ptr<Preview> Instance::make_page(WebKitWebContext* context) {
    auto token = new_bridge_token();
    if (!token)
        return nullptr;
    auto preview = std::make_unique<Preview>(*this);
    Preview* raw = preview.get();
    PreviewWindowEvents events{
        .failed = [raw](std::string description) { raw->instance.page_failed(*raw, std::move(description)); },
        .closed = [raw] { raw->instance.window_closed(*raw); },
        .stepped = [raw](std::shared_ptr<const core::PreviewState> next) { raw->state = std::move(next); },
        .unused_arrow = [raw](GtkDirectionType direction) { raw->instance.arrow_unused(*raw, direction); },
        .context_for = [raw](const std::string& path) { return raw->instance.context_for(path); },
    };
    // The page loads and parses now, while no one waits; its first command is held until a request binds it.
    preview->page = std::make_unique<PreviewWindow>(context, nullptr, std::move(token).value(), m_options.window_icon,
                                                    false, std::move(events));
    g_signal_connect_after(preview->page->window(), "realize", G_CALLBACK(on_window_realize), raw);
    return preview;
}

int Instance::run() {
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    m_loop = loop.get();
    keep_large_blocks_apart();
    m_context = WebView::new_page_context(
        m_options.page, [this](WebKitWebView* view) { return state_of(view); }, WebProcessSandbox::On);
    try {
        m_spare = make_page(m_context.get());
    } catch (const std::exception&) {
        return EXIT_FAILURE;
    }
    if (!m_spare)
        return EXIT_FAILURE;
    listen(0);
    // Asked to end, the instance still removes its socket on the way out.
    std::vector<guint> stop_watches;
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) {
        stop_watches.push_back(g_unix_signal_add(stop, on_stop_signal, this));
    }
    m_previewer = PreviewerService::start(
        {
            .show = [this](PreviewerRequest request) { show_for_file_manager(std::move(request)); },
            .close = [this] { close_for_file_manager(); },
        },
        m_activated);
    update_linger();
    g_main_loop_run(loop.get());
    for (guint watch : stop_watches) {
        g_source_remove(watch);
    }
    m_loop = nullptr;
    return EXIT_SUCCESS;
}

gboolean Instance::on_listener(gint fd, GIOCondition, gpointer self) noexcept {
    auto& instance = *static_cast<Instance*>(self);
    for (;;) {
        // A socket that stays readable while nothing can be accepted would have the loop call this at once again.
        if (instance.m_pending.size() >= waiting_callers_allowed) {
            instance.m_listener_watch = 0;
            instance.update_linger();
            return G_SOURCE_REMOVE;  // drop_pending listens again
        }
        auto accepted = handoff::accept_caller(fd);
        if (!accepted) {
            instance.m_listener_watch = 0;
            instance.listen(accept_back_off_ms);
            instance.update_linger();
            return G_SOURCE_REMOVE;
        }
        if (!accepted.value())
            break;
        auto pending = std::make_unique<Pending>(instance, std::move(*accepted.value()), instance.m_display);
        Pending* raw = pending.get();
        raw->watch = g_unix_fd_add(raw->caller.socket(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   on_pending, raw);
        raw->timeout = g_timeout_add(handoff::request_timeout_ms, on_pending_timeout, raw);
        instance.m_pending.push_back(std::move(pending));
    }
    instance.update_linger();
    return G_SOURCE_CONTINUE;
}

gboolean Instance::on_pending(gint, GIOCondition, gpointer pending) noexcept {
    auto& waiting = *static_cast<Pending*>(pending);
    waiting.watch = 0;  // read_pending puts a new watch in place when it waits for more
    waiting.instance.read_pending(waiting);
    return G_SOURCE_REMOVE;
}

gboolean Instance::on_pending_timeout(gpointer pending) noexcept {
    auto& waiting = *static_cast<Pending*>(pending);
    waiting.timeout = 0;
    waiting.instance.drop_pending(waiting);
    return G_SOURCE_REMOVE;
}

void Instance::read_pending(Pending& pending) {
    switch (pending.caller.advance()) {
    case handoff::PendingCaller::Step::more:
        pending.watch = g_unix_fd_add(pending.caller.socket(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                      on_pending, &pending);
        return;
    case handoff::PendingCaller::Step::refused:
        drop_pending(pending);
        return;
    case handoff::PendingCaller::Step::ready:
        show(pending);
        return;
    }
}

void Instance::drop_pending(Pending& pending) {
    m_pending.remove_if([&](const auto& entry) { return entry.get() == &pending; });
    if (m_listener_watch == 0 && m_listen_again == 0)
        listen(0);
    update_linger();
}

// Watches the listening socket again, at once or after delay_ms.
void Instance::listen(guint delay_ms) {
    if (delay_ms > 0) {
        m_listen_again = g_timeout_add(delay_ms, on_listen_again, this);
        return;
    }
    m_listener_watch = g_unix_fd_add(m_listener.fd(), G_IO_IN, on_listener, this);
}

gboolean Instance::on_listen_again(gpointer self) noexcept {
    auto& instance = *static_cast<Instance*>(self);
    instance.m_listen_again = 0;
    if (instance.m_listener_watch == 0)
        instance.listen(0);
    return G_SOURCE_REMOVE;
}

WebKitWebContext* Instance::context_for(const std::string& path) {
    if (!plays_from_disk(core::path_name(path)))
        return m_context.get();
    // Made when first needed: most sessions preview no video.
    if (!m_unsandboxed_context) {
        m_unsandboxed_context = WebView::new_page_context(
            m_options.page, [this](WebKitWebView* view) { return state_of(view); }, WebProcessSandbox::Off);
    }
    return m_unsandboxed_context.get();
}

std::unique_ptr<Preview> Instance::take_page(const std::optional<std::string>& argument) {
    try {
        if (argument && plays_from_disk(core::path_name(*argument)))
            return make_page(context_for(*argument));
        std::unique_ptr<Preview> preview = std::move(m_spare);
        return preview ? std::move(preview) : make_page(m_context.get());
    } catch (const std::exception&) {
        return nullptr;
    }
}

void Instance::show(Pending& pending) {
    const std::optional<std::string> argument = pending.caller.request().argument;
    const std::string folder = pending.caller.folder();
    std::unique_ptr<Preview> preview = take_page(argument);
    if (!preview) {
        drop_pending(pending);
        return;
    }
    preview->startup_id = pending.caller.request().startup_id;
    preview->caller = pending.caller.take_caller();
    drop_pending(pending);
    present(std::move(preview), argument, folder);
}

void Instance::present(std::unique_ptr<Preview> preview, const std::optional<std::string>& argument,
                       const std::string& folder) {
    // The start-up steps of a cold start, with relative paths taken from the caller's working folder: a relative
    // path means the same file, and the record and the commands show it as passed. The record is built off the
    // main thread, which keeps the other windows of this instance answering while a slow file is read or decoded.
    std::vector<const char*> args;
    if (argument)
        args.push_back(argument->c_str());
    preview->state = core::begin_startup(args, folder);
    preview->page->bind(preview->state);
    webkit_web_view_evaluate_javascript(preview->page->view(), first_screen_prefetch_script, -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);

    if (!preview->startup_id.empty()) {
        gtk_window_set_startup_id(preview->page->window(), preview->startup_id.c_str());
    }
    Preview* raw = preview.get();
    if (raw->caller.socket) {
        raw->caller_watch = g_unix_fd_add(raw->caller.socket.get(),
                                          static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_caller, raw);
    }
    m_shown.push_back(std::move(preview));
    raw->page->show();
    schedule_spare(spare_delay_ms);
    update_linger();
    publish_shown();
}

Preview* Instance::file_manager_preview() const {
    for (const auto& shown : m_shown) {
        if (shown->from_file_manager)
            return shown.get();
    }
    return nullptr;
}

// Space on the file shown closes it; any other file takes the place of the one shown, as the file manager's
// selection moves.
void Instance::show_for_file_manager(PreviewerRequest request) {
    Preview* current = file_manager_preview();
    if (current != nullptr && current->file_manager_uri == request.uri) {
        if (request.close_if_shown) {
            current->page->close();
        } else {
            gtk_window_present(current->page->window());
        }
        return;
    }
    // A URI without a local path (a remote folder that GIO has not mounted) is shown as passed: the card for a file
    // that cannot be found, with the URI as its name.
    auto location = adopt(g_file_new_for_uri(request.uri.c_str()));
    gchar_ptr path(g_file_get_path(location.get()));
    const std::string argument = path ? std::string(path.get()) : request.uri;
    std::unique_ptr<Preview> preview = take_page(argument);
    if (!preview)
        return;
    preview->from_file_manager = true;
    preview->file_manager_uri = std::move(request.uri);
    preview->parent_handle = std::move(request.parent_handle);
    preview->startup_id = std::move(request.activation_token);
    present(std::move(preview), argument, "/");
    if (current != nullptr)
        current->page->close();
}

void Instance::close_for_file_manager() {
    while (Preview* shown = file_manager_preview()) {
        shown->page->close();
    }
}

void Instance::arrow_unused(const Preview& preview, GtkDirectionType direction) {
    if (preview.from_file_manager && m_previewer)
        m_previewer->send_selection_event(direction);
}

void Instance::publish_shown() {
    if (!m_previewer)
        return;
    const Preview* shown = file_manager_preview();
    m_previewer->set_shown(shown != nullptr, shown != nullptr ? shown->parent_handle : std::string());
}

// The caller sends nothing after the go-ahead: anything readable is its end. A killed caller closes its window,
// as it would have with a cold start.
gboolean Instance::on_caller(gint, GIOCondition, gpointer preview) noexcept {
    auto& shown = *static_cast<Preview*>(preview);
    shown.caller_watch = 0;
    shown.caller.socket.reset();
    shown.page->close();
    return G_SOURCE_REMOVE;
}

void Instance::on_window_realize(GtkWidget* widget, gpointer preview) noexcept {
    auto& shown = *static_cast<Preview*>(preview);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!shown.parent_handle.empty()) {
        shown.parent = set_transient_parent(window, core::parse_parent_handle(shown.parent_handle));
    }
#ifdef GDK_WINDOWING_X11
    if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        return;
    if (shown.caller.pid != 0) {
        // The window belongs to the caller as far as the desktop can tell: found by its process id, closed with it.
        auto pid = static_cast<gulong>(shown.caller.pid);
        gdk_property_change(window, gdk_atom_intern_static_string("_NET_WM_PID"),
                            gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(&pid), 1);
    }
    // A fresh process's window carries no user time and may take the focus. This process has one from earlier
    // windows, older than whatever the user did since; a window with it would lose to focus-stealing prevention.
    // Without a startup id (whose time GTK applies itself) the window gets the server's time of now.
    if (shown.startup_id.empty()) {
        gdk_x11_window_set_user_time(window, gdk_x11_get_server_time(window));
    }
#endif
}

void Instance::window_closed(Preview& preview) {
    if (preview.caller.socket) {
        handoff::send_outcome(
            preview.caller.socket.get(),
            {static_cast<std::uint8_t>(preview.failure ? EXIT_FAILURE : EXIT_SUCCESS), preview.failure.value_or("")});
        preview.caller.socket.reset();
    }
    retire(preview);
}

const core::PreviewState* Instance::state_of(WebKitWebView* view) const {
    for (const auto& shown : m_shown) {
        if (shown->page && shown->page->view() == view)
            return shown->state.get();
    }
    return nullptr;
}

void Instance::page_failed(Preview& preview, std::string description) {
    if (&preview == m_spare.get()) {
        // No one waits for the hidden page: replace it, unless its web process keeps dying.
        ++m_spare_failures;
        retire(preview);
        if (m_spare_failures < spare_failures_allowed) {
            schedule_spare(spare_delay_ms);
        }
        return;
    }
    if (!preview.failure)
        preview.failure = std::move(description);
    preview.page->close();
}

// Takes preview out of service; it is destroyed from an idle callback, outside the signal that got here.
void Instance::retire(Preview& preview) {
    if (preview.caller_watch != 0) {
        g_source_remove(preview.caller_watch);
        preview.caller_watch = 0;
    }
    if (&preview == m_spare.get()) {
        m_retired.push_back(std::move(m_spare));
    }
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it->get() == &preview) {
            m_retired.push_back(std::move(*it));
            m_shown.erase(it);
            break;
        }
    }
    if (m_sweep == 0) {
        m_sweep = g_idle_add(on_sweep, this);
    }
    publish_shown();
    if (!m_spare && m_spare_timer == 0 && m_spare_failures < spare_failures_allowed) {
        schedule_spare(0);
    }
    update_linger();
}

gboolean Instance::on_sweep(gpointer self) noexcept {
    auto& instance = *static_cast<Instance*>(self);
    instance.m_sweep = 0;
    instance.m_retired.clear();
    if (instance.m_shown.empty() && instance.m_pending.empty())
        release_idle_memory(instance.m_context.get());
    return G_SOURCE_REMOVE;
}

void Instance::schedule_spare(guint delay_ms) {
    if (m_spare || m_spare_timer != 0)
        return;
    m_spare_timer = g_timeout_add_full(G_PRIORITY_LOW, delay_ms, on_make_spare, this, nullptr);
}

gboolean Instance::on_make_spare(gpointer self) noexcept {
    auto& instance = *static_cast<Instance*>(self);
    instance.m_spare_timer = 0;
    if (!instance.m_spare) {
        try {
            instance.m_spare = instance.make_page(instance.m_context.get());
        } catch (const std::exception&) {
            instance.m_spare = nullptr;
        }
    }
    return G_SOURCE_REMOVE;
}

// The idle clock runs while no window is open and no caller is being served (never for the session's instance).
void Instance::update_linger() {
    const bool idle = m_shown.empty() && m_pending.empty();
    if (idle && m_linger == 0 && m_linger_ms != handoff::no_idle_end) {
        m_linger = g_timeout_add(m_linger_ms, on_linger_end, this);
    } else if (!idle && m_linger != 0) {
        g_source_remove(m_linger);
        m_linger = 0;
    }
}

gboolean Instance::on_linger_end(gpointer self) noexcept {
    auto& instance = *static_cast<Instance*>(self);
    instance.m_linger = 0;
    g_main_loop_quit(instance.m_loop);
    return G_SOURCE_REMOVE;
}

gboolean Instance::on_stop_signal(gpointer self) noexcept {
    g_main_loop_quit(static_cast<Instance*>(self)->m_loop);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int run_warm_instance(const ShellOptions& options, unsigned linger_ms, bool activated) {
    auto address = handoff::instance_address(true);
    if (!address)
        return EXIT_SUCCESS;
    // Taken before GTK starts, so a second instance of the display gives up without any cost; or taken over from
    // the cold start that claimed it for this instance.
    const char* handed = std::getenv(handoff::listener_variable);
    auto listener = handed != nullptr && handed[0] != '\0' ? handoff::Listener::adopt(address.value())
                                                           : handoff::Listener::claim(address.value());
    if (!listener)
        return EXIT_SUCCESS;
    // The instance holds no folder: a removable disk it previewed from can be unmounted.
    leave_folder();

    g_set_prgname("brevora");
    g_set_application_name(window_title);
    gdk_set_program_class(window_title);
    if (!gtk_init_check(nullptr, nullptr))
        return EXIT_FAILURE;

    Instance instance(options, std::move(listener).value(), address->display, linger_ms, activated);
    return instance.run();
}

}  // namespace brevora::shell
