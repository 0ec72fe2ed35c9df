/*
 * Decides what becomes of an address: shown in the web view, handed to the desktop, or refused.
 * judge_navigation gives the verdict, and external_link then trims a link that may leave. The
 * functions keep no state, so the caller must remember whether the entry document has been shown.
 */
#include "shell/page_address.hpp"

#include <array>

#include "core/preview/local_image.hpp"
#include "core/text/text_case.hpp"

namespace brevora::shell {
namespace {

std::string_view without_fragment(std::string_view uri) noexcept {
    return uri.substr(0, uri.find('#'));
}

// The scheme before the first colon, if it is made of scheme characters (RFC 3986, section 3.1).
std::string_view scheme_of(std::string_view uri) noexcept {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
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

std::string external_link(std::string_view uri) {
    if (!core::equal_ignoring_ascii_case(scheme_of(uri), "mailto"))
        return std::string(uri);
    uri = without_fragment(uri);
    const auto question = uri.find('?');
    std::string link(uri.substr(0, question));
    if (question == std::string_view::npos)
        return link;
    static constexpr std::array kept_fields = {"to", "cc", "subject", "body"};
    std::string_view fields = uri.substr(question + 1);
    // Becomes "&" after the first field kept, so "mailto:x?attach=f&cc=y#z" gives "mailto:x?cc=y",
    // and a link with no kept field ends without a "?".
    char separator = '?';
    while (!fields.empty()) {
        const auto amp = fields.find('&');
        const std::string_view field = fields.substr(0, amp);
        // The last field has no "&" after it. Adding 1 to npos would wrap to 0 and yield the same
        // fields again, so the loop would never end.
        fields = amp == std::string_view::npos ? std::string_view{} : fields.substr(amp + 1);
        // A mail client decodes the field's name before it reads it: "%61ttach" is "attach".
        const std::string name = core::decode_percent_escapes(field.substr(0, field.find('=')));
        for (const std::string_view kept : kept_fields) {
            if (core::equal_ignoring_ascii_case(name, kept)) {
                link.push_back(separator);
                // The field goes out as it was written, escapes included; the decoded name serves
                // only for the comparison.
                link.append(field);
                separator = '&';
                break;
            }
        }
    }
    return link;
}

}  // namespace brevora::shell
