/*
 * Builds a preview window from the inside out: bridge, web view, window, then the attachment that
 * needs all three, and last the page load. Afterwards the page's close request ends in close(),
 * while a failed web process and a closed window are passed on to the owner's callbacks.
 */
#include "shell/preview_window.hpp"

#include <utility>

#include "shell/automation.hpp"

namespace brevora::shell {

PreviewWindow::PreviewWindow(WebKitWebContext* context, std::shared_ptr<const core::PreviewState> state,
                             std::string token, std::span<const std::uint8_t> icon, bool automation,
                             PreviewWindowEvents events)
    : m_events(std::move(events)) {
    m_bridge = std::make_unique<Bridge>(std::move(state), std::move(token));
    WebViewEvents view_events{
        .close_requested = [this] { close(); },
        .failed =
            [this](std::string description) {
                // A failure only gets reported here; the window stays open until the owner calls
                // close().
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
    m_bridge->attach(m_web_view->content_manager(), m_web_view->view(), m_window->window());
    // The page loads and parses now, whether or not anyone waits for it yet.
    m_web_view->load_entry_document();
}

PreviewWindow::~PreviewWindow() {
    // Members are destroyed after this body, so the window's closed callback already finds the
    // flag set and leaves the owner alone.
    m_ending = true;
}

void PreviewWindow::bind(std::shared_ptr<const core::PreviewState> state) {
    m_bridge->bind(std::move(state));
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
