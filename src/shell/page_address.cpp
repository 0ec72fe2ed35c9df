/*
 * Sorts addresses by their text alone, without parsing them fully. A navigation is tested first as
 * the entry document, then as a clicked external link, and is otherwise refused. No state is kept
 * here, so the caller tracks whether the entry was shown.
 */
#include "shell/page_address.hpp"

#include "core/text/text_case.hpp"

namespace brevora::shell {
namespace {

std::string_view without_fragment(std::string_view uri) noexcept {
    // Without a '#', find gives npos and substr keeps the whole address.
    return uri.substr(0, uri.find('#'));
}

// The scheme before the first colon, if it is made of scheme characters (RFC 3986, section 3.1).
std::string_view scheme_of(std::string_view uri) noexcept {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    // A colon further along is no scheme's end: "//host:80" yields an empty view because of its
    // slashes.
    for (char c : uri.substr(0, colon)) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !other) {
            return {};
        }
    }
    return uri.substr(0, colon);
}

}  // namespace

bool is_stored_page_uri(std::string_view uri) noexcept {
    // The origin must be followed by the path's slash: "brevora://app.example/" is another host.
    return uri.size() > page_origin.size() && uri.starts_with(page_origin) && uri[page_origin.size()] == '/';
}

bool is_entry_document(std::string_view uri) noexcept {
    return without_fragment(uri) == entry_document_uri;
}

NavigationVerdict judge_navigation(std::string_view uri, bool entry_shown, bool user_clicked_link) noexcept {
    if (is_entry_document(uri) && (!entry_shown || uri.find('#') != std::string_view::npos)) {
        return NavigationVerdict::allow;
    }
    if (user_clicked_link) {
        auto scheme = scheme_of(uri);
        for (std::string_view external : {"http", "https", "mailto"}) {
            if (core::equal_ignoring_ascii_case(scheme, external)) {
                return NavigationVerdict::open_externally;
            }
        }
    }
    return NavigationVerdict::refuse;
}

}  // namespace brevora::shell
