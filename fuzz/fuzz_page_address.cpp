// Which addresses the web view may show, hand to the desktop or must refuse: the input's first byte holds the two
// flags of the judgement, the rest is the address.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text/text_case.hpp"
#include "fuzz_check.hpp"
#include "shell/page_address.hpp"

using namespace brevora;
using brevora::fuzz::check;
using shell::NavigationVerdict;

// Asks for a verdict on one address and holds it against the separate address predicates. These
// nest: an entry document must also be a stored page file, and that must lie under the page
// origin, so an allowed address meets all three conditions. Verdicts other than allow and
// open_externally carry no condition here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The flags need one byte, and size - 1 would wrap round on an empty input.
    if (size == 0)
        return 0;
    // Only the two lowest bits count, so printable digits work: '0' sets neither flag, '1' this
    // one, '2' the click, '3' both.
    const bool entry_shown = (data[0] & 1) != 0;
    const bool user_clicked = (data[0] & 2) != 0;
    const std::string_view uri(reinterpret_cast<const char*>(data + 1), size - 1);

    const NavigationVerdict verdict = shell::judge_navigation(uri, entry_shown, user_clicked);
    if (verdict == NavigationVerdict::allow) {
        check(shell::is_entry_document(uri), "only the entry document is shown");
        check(!entry_shown || uri.find('#') != std::string_view::npos, "once shown, only a fragment follows");
    }
    if (verdict == NavigationVerdict::open_externally) {
        check(user_clicked, "only a click leaves the program");
        // Without a colon, substr takes the whole address as the scheme.
        const std::string_view scheme = uri.substr(0, uri.find(':'));
        check(core::equal_ignoring_ascii_case(scheme, "http") || core::equal_ignoring_ascii_case(scheme, "https") ||
                  core::equal_ignoring_ascii_case(scheme, "mailto"),
              "only http, https and mailto leave the program");
    }
    if (shell::is_entry_document(uri))
        check(shell::is_stored_page_uri(uri), "the entry document is a file of the stored page");
    if (shell::is_stored_page_uri(uri))
        check(uri.starts_with(std::string(shell::page_origin) + "/"), "a stored page file is on our one host");
    return 0;
}
