#include "shell/preview_window.hpp"

#include <cstdlib>
#include <optional>
#include <span>
#include <utility>

#include "core/preview/file_stepping.hpp"
#include "core/preview/startup.hpp"
#include "shell/automation.hpp"
#include "shell/bridge_script.hpp"

namespace brevora::shell {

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
    if (m_window)
        m_window->destroy();
}

}  // namespace brevora::shell
