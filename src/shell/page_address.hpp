#pragma once
// Where the stored page lives, and which addresses the web view may show or hand on. Nothing here touches GTK or
// WebKit, so every decision can be tested without a window.

#include <string>
#include <string_view>

namespace brevora::shell {

// The URI scheme that serves the stored page, and the address of its entry document.
inline constexpr std::string_view page_scheme = "brevora";
inline constexpr std::string_view page_origin = "brevora://app";
inline constexpr std::string_view entry_document_uri = "brevora://app/index.html";

// True when uri names a file of the stored page: our scheme and our one host, exactly as WebKit writes them.
[[nodiscard]] bool is_stored_page_uri(std::string_view uri) noexcept;

// True when uri is the entry document, with or without a #fragment (a query makes it another address).
[[nodiscard]] bool is_entry_document(std::string_view uri) noexcept;

enum class NavigationVerdict {
    allow,            // the web view shows it: the entry document once, then only #fragments of it
    open_externally,  // the desktop's default handler gets it; the preview stays
    refuse,           // nothing happens
};

// Judges a request to show uri in the web view's top frame. entry_shown: the entry document has been let in
// before, so from then on only a #fragment of it may follow (a scroll, never a reload). user_clicked_link: the user
// clicked a link (not a script, not a refresh, not a form). Only a clicked http, https or mailto link leaves the
// program, and then through the desktop, never in the web view.
[[nodiscard]] NavigationVerdict judge_navigation(std::string_view uri, bool entry_shown,
                                                 bool user_clicked_link) noexcept;

// What the desktop gets of uri, a link that judge_navigation lets out: a mailto link keeps only its addresses and
// the fields "to", "cc", "subject" and "body" (a mail client may honour "attach" and attach a file of the user's, or
// add hidden recipients), without a fragment; any other link is handed on as it is.
[[nodiscard]] std::string external_link(std::string_view uri);

}  // namespace brevora::shell
