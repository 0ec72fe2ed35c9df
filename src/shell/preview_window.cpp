#include "shell/preview_window.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/automation.hpp"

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
    : m_events(std::move(events)) {
    m_bridge = std::make_unique<Bridge>(std::move(state), std::move(token));
    WebViewEvents view_events{
        .close_requested = [this] { close(); },
        .failed =
            [this](std::string description) {
                if (m_events.failed)
                    m_events.failed(std::move(description));
            },
    };
    m_web_view = std::make_unique<WebView>(context, automation, std::move(view_events));
    if (automation) {
        enable_automation(context, m_web_view->view());
    }
    m_window = std::make_unique<MainWindow>(
        GTK_WIDGET(m_web_view->view()), icon, [this](bool focused) { m_bridge->focus_changed(focused); },
        [this] {
            if (!m_ending && m_events.closed)
                m_events.closed();
        });
    if (m_events.unused_arrow) {
        g_signal_connect(m_window->window(), "key-press-event", G_CALLBACK(on_arrow_key), this);
    }
    m_bridge->attach(m_web_view->content_manager(), m_web_view->view(), m_window->window());
    // The page loads and parses now, whether or not anyone waits for it yet.
    m_web_view->load_entry_document();
}

PreviewWindow::~PreviewWindow() {
    m_ending = true;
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
    m_bridge->bind(std::move(state));
}

void PreviewWindow::show() {
    m_window->show();
}

void PreviewWindow::close() {
    if (m_window)
        m_window->destroy();
}

}  // namespace brevora::shell
