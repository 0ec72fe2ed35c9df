#include "shell/preview_window.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/preview/file_stepping.hpp"
#include "core/preview/startup.hpp"
#include "shell/automation.hpp"
#include "shell/bridge_script.hpp"

namespace brevora::shell {
namespace {

// The direction of an arrow key pressed without a modifier that changes its meaning (Shift extends a selection).
std::optional<GtkDirectionType> arrow_direction(const GdkEventKey& key) noexcept {
    constexpr auto modifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    if ((key.state & modifiers) != 0)
        return std::nullopt;
    switch (key.keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return GTK_DIR_UP;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return GTK_DIR_DOWN;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return GTK_DIR_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return GTK_DIR_RIGHT;
    default:
        return std::nullopt;
    }
}

}  // namespace

PreviewWindow::PreviewWindow(WebKitWebContext* context, std::shared_ptr<const core::PreviewState> state,
                             std::string token, std::span<const std::uint8_t> icon, bool automation,
                             PreviewWindowEvents events)
    : m_context(retain(context)), m_automation(automation), m_events(std::move(events)), m_state(state) {
    build_page(std::move(state), std::move(token));
    m_window = std::make_unique<MainWindow>(
        GTK_WIDGET(m_web_view->view()), icon, [this](bool focused) { m_bridge->focus_changed(focused); },
        [this] {
            if (!m_ending && m_events.closed)
                m_events.closed();
        });
    if (m_events.unused_arrow) {
        g_signal_connect(m_window->window(), "key-press-event", G_CALLBACK(on_arrow_key), this);
    }
    attach_page();
}

void PreviewWindow::build_page(std::shared_ptr<const core::PreviewState> state, std::string token) {
    m_bridge = std::make_unique<Bridge>(std::move(state), std::move(token));
    WebViewEvents view_events{
        .close_requested = [this] { close(); },
        .failed =
            [this](std::string description) {
                if (m_events.failed)
                    m_events.failed(std::move(description));
            },
    };
    m_web_view = std::make_unique<WebView>(m_context.get(), m_automation, std::move(view_events));
    if (m_automation) {
        enable_automation(m_context.get(), m_web_view->view());
    }
}

void PreviewWindow::attach_page() {
    WindowActions actions{
        .hold_close_keys = [this](bool held) { m_window->hold_close_keys(held); },
    };
    m_bridge->attach(m_web_view->content_manager(), m_web_view->view(), m_window->window(), std::move(actions));
    m_window->set_step_handler([this](int direction) { step(direction); });
    // The page loads and parses now, whether or not anyone waits for it yet.
    m_web_view->load_entry_document();
}

void PreviewWindow::replace(std::shared_ptr<const core::PreviewState> state, std::string token) {
    // The page shown goes after its successor is in the window: the view first, then the bridge that answers what
    // it still waits for.
    std::unique_ptr<Bridge> shown_bridge = std::move(m_bridge);
    std::unique_ptr<WebView> shown_view = std::move(m_web_view);
    build_page(std::move(state), std::move(token));
    attach_page();
    m_window->replace_content(GTK_WIDGET(m_web_view->view()));
    shown_view.reset();
    shown_bridge.reset();
}

PreviewWindow::~PreviewWindow() {
    m_ending = true;
    if (m_stepping)
        g_cancellable_cancel(m_stepping.get());
    g_cancellable_cancel(m_pending.get());
}

// The page is asked whether it has a use for the key (room to scroll that way, an image to step to) before the key
// reaches it: the question and the key travel to the web process in that order. A page that cannot say (still
// loading) keeps the key.
gboolean PreviewWindow::on_arrow_key(GtkWidget*, GdkEventKey* key, gpointer self) noexcept {
    auto& window = *static_cast<PreviewWindow*>(self);
    auto direction = arrow_direction(*key);
    if (!direction)
        return GDK_EVENT_PROPAGATE;
    const char* name = *direction == GTK_DIR_UP     ? "ArrowUp"
                       : *direction == GTK_DIR_DOWN ? "ArrowDown"
                       : *direction == GTK_DIR_LEFT ? "ArrowLeft"
                                                    : "ArrowRight";
    std::string script = std::string("typeof pageKeys !== 'object' || pageKeys.usesArrow('") + name + "')";
    auto* question = new ArrowQuestion{&window, *direction};
    webkit_web_view_evaluate_javascript(window.view(), script.c_str(), -1, nullptr, nullptr, window.m_pending.get(),
                                        on_arrow_answer, question);
    return GDK_EVENT_PROPAGATE;
}

void PreviewWindow::on_arrow_answer(GObject* view, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<ArrowQuestion> question(static_cast<ArrowQuestion*>(data));
    GErrorSlot error;
    auto answer = adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    // Cancelled: the window has gone, and question's window with it.
    if (!answer || error)
        return;
    if (!jsc_value_to_boolean(answer.get()) && question->window->m_events.unused_arrow)
        question->window->m_events.unused_arrow(question->direction);
}

void PreviewWindow::bind(std::shared_ptr<const core::PreviewState> state) {
    m_state = state;
    m_bridge->bind(std::move(state));
}

namespace {

// One step's listing of the folder, on a worker thread.
struct NeighbourSearch {
    std::string path;
    std::string folder;
    int direction = 1;
    core::result<std::string> found = core::error{"not listed"};
};

void find_neighbour_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
    auto& search = *static_cast<NeighbourSearch*>(data);
    try {
        search.found = core::neighbour_file(search.path, search.direction, search.folder);
    } catch (...) {
        search.found = core::error{"the folder could not be listed"};
    }
    g_task_return_boolean(task, TRUE);
}

}  // namespace

void PreviewWindow::step(int direction) {
    // One step at a time: steps asked for meanwhile follow in turn, so that no key press is lost and a key held down
    // steps as fast as each file is found.
    if (m_stepping) {
        m_steps_waiting += direction;
        return;
    }
    const std::optional<std::string> path = m_state ? m_state->file_path.path() : std::nullopt;
    if (!path)
        return;
    m_stepping = adopt(g_cancellable_new());
    auto task = adopt(g_task_new(nullptr, m_stepping.get(), on_neighbour_found, this));
    g_task_set_task_data(task.get(), new NeighbourSearch{*path, m_state->file_path.folder(), direction},
                         [](gpointer data) { delete static_cast<NeighbourSearch*>(data); });
    g_task_run_in_thread(task.get(), find_neighbour_on_worker);
}

void PreviewWindow::on_neighbour_found(GObject*, GAsyncResult* result, gpointer self) noexcept {
    // A cancelled step's window is gone: self must not be touched.
    if (g_cancellable_is_cancelled(g_task_get_cancellable(G_TASK(result))))
        return;
    auto& window = *static_cast<PreviewWindow*>(self);
    window.m_stepping.reset();
    auto& search = *static_cast<NeighbourSearch*>(g_task_get_task_data(G_TASK(result)));
    auto token = new_bridge_token();
    const int waiting = std::exchange(window.m_steps_waiting, 0);
    if (!search.found || !token)
        return;
    try {
        const char* argument = search.found->c_str();
        auto state = core::begin_startup(std::span<const char* const>(&argument, 1), search.folder);
        if (window.m_events.context_for) {
            if (WebKitWebContext* context = window.m_events.context_for(search.found.value()))
                window.m_context = retain(context);
        }
        window.replace(state, std::move(token).value());
        window.m_state = state;
        if (window.m_events.stepped)
            window.m_events.stepped(std::move(state));
    } catch (...) {
        // The file shown stays.
        return;
    }
    for (int step = 0; step < std::abs(waiting); ++step)
        window.step(waiting > 0 ? 1 : -1);
}

void PreviewWindow::show() {
    m_window->show();
}

void PreviewWindow::close() {
    // m_window is null until the constructor has built it.
    if (m_window)
        m_window->destroy();
}

}  // namespace brevora::shell
