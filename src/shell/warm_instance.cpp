#include "shell/warm_instance.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/handoff_request.hpp"
#include "core/preview/startup.hpp"
#include "handoff/listener.hpp"
#include "handoff/location.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_script.hpp"
#include "shell/web_view.hpp"
#include "shell/window.hpp"

namespace brevora::shell {
namespace {

// A caller has this long from connecting to sending the go-ahead; one that stalls is dropped.
constexpr guint request_timeout_ms = 2000;
// After a window shows, the next hidden page is built this much later, when the shown page has drawn.
constexpr guint spare_delay_ms = 300;
// A hidden page whose web process dies is replaced; after this many in a row the instance gives up.
constexpr int spare_failures_allowed = 3;
// Once the hidden page has a file, it asks for the file's first screen (app.js), which a page that started with
// its file asks for as it starts: a picture's smaller copy is then on screen as soon as it is made, whatever the
// record still takes.
constexpr const char* first_screen_prefetch_script =
    "if (typeof prefetchFirstScreen === 'function') { void prefetchFirstScreen(); }";

class Instance;

void leave_folder() noexcept {
    // The root folder is always there to enter.
    [[maybe_unused]] const int entered = chdir("/");
}

// The caller's working folder, folder, as an absolute path that this process can search and that still names that
// very folder; nothing when there is none (a folder removed, renamed away or behind one without search right). The
// instance never changes its own working folder for a caller: several previews and their command threads run at
// once, and each takes its relative paths from its caller's folder through this path.
std::optional<std::string> caller_folder_path(int folder) {
    std::string link = "/proc/self/fd/" + std::to_string(folder);
    std::string path(4096, '\0');
    const ssize_t length = readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    if (path.front() != '/')
        return std::nullopt;
    struct stat by_descriptor {};
    struct stat by_path {};
    if (fstat(folder, &by_descriptor) != 0 || stat(path.c_str(), &by_path) != 0)
        return std::nullopt;
    if (by_descriptor.st_dev != by_path.st_dev || by_descriptor.st_ino != by_path.st_ino)
        return std::nullopt;
    if (access(path.c_str(), X_OK) != 0)
        return std::nullopt;
    return path;
}

// One window: first the hidden page waiting for a request, then the shown preview of one caller.
struct Preview {
    Instance& instance;
    std::unique_ptr<Bridge> bridge;
    std::unique_ptr<WebView> web_view;
    std::unique_ptr<MainWindow> window;

    handoff::unique_fd caller;
    pid_t caller_pid = 0;
    std::unique_ptr<core::StateRegistry> states;
    std::string startup_id;
    guint caller_watch = 0;
    std::optional<std::string> failure;
    bool ending = false;

    explicit Preview(Instance& owner) : instance(owner) {}
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;
    ~Preview();
};

// A caller between connecting and the go-ahead.
struct Pending {
    Instance& instance;
    handoff::Caller caller;
    handoff::RequestReader reader;
    std::optional<core::HandoffRequest> request;
    std::string folder;
    guint watch = 0;
    guint timeout = 0;

    Pending(Instance& owner, handoff::Caller accepted) : instance(owner), caller(std::move(accepted)) {}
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
    Instance(const ShellOptions& options, handoff::Listener listener, std::string display, unsigned linger_ms)
        : m_options(options), m_listener(std::move(listener)), m_display(std::move(display)), m_linger_ms(linger_ms) {}
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance();

    int run();

    void window_closed(Preview& preview);
    // The state of the shown preview in view, or null.
    [[nodiscard]] const core::StateRegistry* states_of(WebKitWebView* view) const;
    void page_failed(Preview& preview, std::string description);

private:
    static gboolean on_listener(gint fd, GIOCondition condition, gpointer self) noexcept;
    static gboolean on_pending(gint fd, GIOCondition condition, gpointer pending) noexcept;
    static gboolean on_pending_timeout(gpointer pending) noexcept;
    static gboolean on_caller(gint fd, GIOCondition condition, gpointer preview) noexcept;
    static gboolean on_linger_end(gpointer self) noexcept;
    static gboolean on_stop_signal(gpointer self) noexcept;
    static gboolean on_make_spare(gpointer self) noexcept;
    static gboolean on_sweep(gpointer self) noexcept;
    static void on_window_realize(GtkWidget* widget, gpointer preview) noexcept;

    std::unique_ptr<Preview> make_page();
    void schedule_spare(guint delay_ms);
    void read_pending(Pending& pending);
    void drop_pending(Pending& pending);
    void show(Pending& pending);
    void retire(Preview& preview);
    void update_linger();

    const ShellOptions& m_options;
    handoff::Listener m_listener;
    std::string m_display;
    unsigned m_linger_ms;
    GMainLoop* m_loop = nullptr;
    gobject_ptr<WebKitWebContext> m_context;
    std::unique_ptr<Preview> m_spare;
    std::list<std::unique_ptr<Preview>> m_shown;
    std::list<std::unique_ptr<Pending>> m_pending;
    std::vector<std::unique_ptr<Preview>> m_retired;
    guint m_listener_watch = 0;
    guint m_linger = 0;
    guint m_spare_timer = 0;
    guint m_sweep = 0;
    int m_spare_failures = 0;
};

Preview::~Preview() {
    ending = true;
    if (caller_watch != 0)
        g_source_remove(caller_watch);
    // The window goes first: it holds the view, and the bridge answers what the page still waits for.
    window.reset();
    web_view.reset();
    bridge.reset();
}

Instance::~Instance() {
    for (guint source : {m_listener_watch, m_linger, m_spare_timer, m_sweep}) {
        if (source != 0)
            g_source_remove(source);
    }
    m_pending.clear();
    m_shown.clear();
    m_spare.reset();
    m_retired.clear();
}

std::unique_ptr<Preview> Instance::make_page() {
    auto token = new_bridge_token();
    if (!token)
        return nullptr;
    auto preview = std::make_unique<Preview>(*this);
    Preview* raw = preview.get();
    preview->bridge = std::make_unique<Bridge>(std::move(token).value());
    WebViewEvents events{
        .close_requested = [raw] { raw->window->destroy(); },
        .failed = [raw](std::string description) { raw->instance.page_failed(*raw, std::move(description)); },
    };
    preview->web_view = std::make_unique<WebView>(m_context.get(), std::move(events));
    preview->window = std::make_unique<MainWindow>(
        GTK_WIDGET(preview->web_view->view()), m_options.window_icon,
        [raw](bool focused) { raw->bridge->focus_changed(focused); },
        [raw] {
            if (!raw->ending)
                raw->instance.window_closed(*raw);
        });
    g_signal_connect_after(preview->window->window(), "realize", G_CALLBACK(on_window_realize), raw);
    preview->bridge->attach(preview->web_view->content_manager(), preview->web_view->view(), preview->window->window());
    // The page loads and parses now, while no one waits; its first command is held until a request binds it.
    preview->web_view->load_entry_document();
    return preview;
}

int Instance::run() {
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    m_loop = loop.get();
    m_context = WebView::new_page_context(m_options.page, [this](WebKitWebView* view) { return states_of(view); });
    try {
        m_spare = make_page();
    } catch (const std::exception&) {
        return EXIT_FAILURE;
    }
    if (!m_spare)
        return EXIT_FAILURE;
    m_listener_watch = g_unix_fd_add(m_listener.fd(), G_IO_IN, on_listener, this);
    // Asked to end, the instance still removes its socket on the way out.
    std::vector<guint> stop_watches;
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) {
        stop_watches.push_back(g_unix_signal_add(stop, on_stop_signal, this));
    }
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
    while (auto caller = handoff::accept_caller(fd)) {
        auto pending = std::make_unique<Pending>(instance, std::move(*caller));
        Pending* raw = pending.get();
        raw->watch = g_unix_fd_add(raw->caller.socket.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   on_pending, raw);
        raw->timeout = g_timeout_add(request_timeout_ms, on_pending_timeout, raw);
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
    const int fd = pending.caller.socket.get();
    if (!pending.request) {
        switch (pending.reader.read_from(fd)) {
        case handoff::RequestReader::Progress::more:
            pending.watch =
                g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_pending, &pending);
            return;
        case handoff::RequestReader::Progress::failed:
            drop_pending(pending);
            return;
        case handoff::RequestReader::Progress::complete:
            break;
        }
        auto request = pending.reader.request();
        // A request for another display would open its window on the wrong screen.
        if (!request || request->display != m_display) {
            drop_pending(pending);
            return;
        }
        pending.request = std::move(request).value();
        // A folder the instance cannot find by its path would resolve a relative path elsewhere, or not at all:
        // such a caller starts cold instead.
        const handoff::unique_fd folder = pending.reader.take_folder();
        auto folder_path = caller_folder_path(folder.get());
        if (!folder_path) {
            drop_pending(pending);
            return;
        }
        pending.folder = std::move(*folder_path);
        if (send(fd, &core::handoff_accepted, 1, MSG_NOSIGNAL) != 1) {
            drop_pending(pending);
            return;
        }
        pending.watch =
            g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_pending, &pending);
        return;
    }
    // The caller answers the acceptance with the go-ahead, or has given up and started cold.
    char go = 0;
    if (recv(fd, &go, 1, MSG_DONTWAIT) != 1 || go != core::handoff_go) {
        drop_pending(pending);
        return;
    }
    show(pending);
}

void Instance::drop_pending(Pending& pending) {
    m_pending.remove_if([&](const auto& entry) { return entry.get() == &pending; });
    update_linger();
}

void Instance::show(Pending& pending) {
    std::unique_ptr<Preview> preview = std::move(m_spare);
    if (!preview) {
        try {
            preview = make_page();
        } catch (const std::exception&) {
            preview = nullptr;
        }
    }
    if (!preview) {
        drop_pending(pending);
        return;
    }
    preview->caller = std::move(pending.caller.socket);
    preview->caller_pid = pending.caller.pid;
    preview->startup_id = pending.request->startup_id;
    const std::optional<std::string> argument = pending.request->argument;
    const std::string folder = std::move(pending.folder);
    drop_pending(pending);

    // The start-up steps of a cold start, with relative paths taken from the caller's working folder: a relative
    // path means the same file, and the record and the commands show it as passed. The record is built off the
    // main thread, which keeps the other windows of this instance answering while a slow file is read or decoded.
    std::vector<const char*> args;
    if (argument)
        args.push_back(argument->c_str());
    preview->states = core::begin_startup(args, folder);
    preview->bridge->bind(*preview->states);
    webkit_web_view_evaluate_javascript(preview->web_view->view(), first_screen_prefetch_script, -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);

    if (!preview->startup_id.empty()) {
        gtk_window_set_startup_id(preview->window->window(), preview->startup_id.c_str());
    }
    Preview* raw = preview.get();
    raw->caller_watch =
        g_unix_fd_add(raw->caller.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_caller, raw);
    m_shown.push_back(std::move(preview));
    raw->window->show();
    schedule_spare(spare_delay_ms);
    update_linger();
}

// The caller sends nothing after the go-ahead: anything readable is its end. A killed caller closes its window,
// as it would have with a cold start.
gboolean Instance::on_caller(gint, GIOCondition, gpointer preview) noexcept {
    auto& shown = *static_cast<Preview*>(preview);
    shown.caller_watch = 0;
    shown.caller.reset();
    shown.window->destroy();
    return G_SOURCE_REMOVE;
}

void Instance::on_window_realize(GtkWidget* widget, gpointer preview) noexcept {
#ifdef GDK_WINDOWING_X11
    auto& shown = *static_cast<Preview*>(preview);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (shown.caller_pid == 0 || window == nullptr || !GDK_IS_X11_WINDOW(window))
        return;
    // The window belongs to the caller as far as the desktop can tell: found by its process id, closed with it.
    auto pid = static_cast<gulong>(shown.caller_pid);
    gdk_property_change(window, gdk_atom_intern_static_string("_NET_WM_PID"), gdk_atom_intern_static_string("CARDINAL"),
                        32, GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(&pid), 1);
    // A fresh process's window carries no user time and may take the focus. This process has one from earlier
    // windows, older than whatever the user did since; a window with it would lose to focus-stealing prevention.
    // Without a startup id (whose time GTK applies itself) the window gets the server's time of now.
    if (shown.startup_id.empty()) {
        gdk_x11_window_set_user_time(window, gdk_x11_get_server_time(window));
    }
#else
    (void)widget;
    (void)preview;
#endif
}

void Instance::window_closed(Preview& preview) {
    if (preview.caller) {
        const core::HandoffOutcome outcome{static_cast<std::uint8_t>(preview.failure ? EXIT_FAILURE : EXIT_SUCCESS),
                                           preview.failure.value_or("")};
        const std::string bytes = core::encode_handoff_outcome(outcome);
        (void)send(preview.caller.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        preview.caller.reset();
    }
    retire(preview);
}

const core::StateRegistry* Instance::states_of(WebKitWebView* view) const {
    for (const auto& shown : m_shown) {
        if (shown->web_view && shown->web_view->view() == view)
            return shown->states.get();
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
    preview.window->destroy();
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
    if (!m_spare && m_spare_timer == 0 && m_spare_failures < spare_failures_allowed) {
        schedule_spare(0);
    }
    update_linger();
}

gboolean Instance::on_sweep(gpointer self) noexcept {
    auto& instance = *static_cast<Instance*>(self);
    instance.m_sweep = 0;
    instance.m_retired.clear();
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
            instance.m_spare = instance.make_page();
        } catch (const std::exception&) {
            instance.m_spare = nullptr;
        }
    }
    return G_SOURCE_REMOVE;
}

// The idle clock runs while no window is open and no caller is being served.
void Instance::update_linger() {
    const bool idle = m_shown.empty() && m_pending.empty();
    if (idle && m_linger == 0) {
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

int run_warm_instance(const ShellOptions& options, unsigned linger_ms) {
    auto address = handoff::instance_address(true);
    if (!address)
        return EXIT_SUCCESS;
    // Taken before GTK starts, so a second instance of the display gives up without any cost.
    auto listener = handoff::Listener::claim(address.value());
    if (!listener)
        return EXIT_SUCCESS;
    // The instance holds no folder: a removable disk it previewed from can be unmounted.
    leave_folder();

    g_set_prgname("brevora");
    g_set_application_name(window_title);
    gdk_set_program_class(window_title);
    if (!gtk_init_check(nullptr, nullptr))
        return EXIT_FAILURE;

    Instance instance(options, std::move(listener).value(), address->display, linger_ms);
    return instance.run();
}

}  // namespace brevora::shell
