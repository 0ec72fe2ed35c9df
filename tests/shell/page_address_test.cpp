// Which addresses the web view may show, hand to the desktop or must refuse.

#include "shell/page_address.hpp"

#include <gtest/gtest.h>

namespace {

using brevora::shell::NavigationVerdict;

TEST(PageAddress, OnlyOurSchemeAndHostAreTheStoredPage) {
    const struct {
        const char* uri;
        bool stored;
        bool entry;
    } cases[] = {
        {"brevora://app/index.html", true, true},
        {"brevora://app/index.html#section-2", true, true},
        {"brevora://app/index.html?x=1", true, false},
        {"brevora://app/css/styles.css", true, false},
        {"brevora://app/", true, false},
        {"brevora://app", false, false},
        {"brevora://app.example/index.html", false, false},
        {"brevora://other/index.html", false, false},
        {"brevora://app@evil/index.html", false, false},
        {"https://app/index.html", false, false},
        {"file:///work/page/index.html", false, false},
        {"about:blank", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(brevora::shell::is_stored_page_uri(c.uri), c.stored);
        EXPECT_EQ(brevora::shell::is_entry_document(c.uri), c.entry);
    }
}

// The rules depend on the kind of address. The entry document itself passes only while entry_shown
// is false, and a click does not change that. Other stored files are refused as pages even then.
// An outside address needs a click and one of the schemes http, https or mailto, matched whole and
// in either case: HTTP passes, httpx does not.
TEST(PageAddress, TheViewShowsTheEntryDocumentOnceThenOnlyItsFragments) {
    const struct {
        const char* uri;
        bool entry_shown;
        // Matters for outside addresses only; a fragment of the entry document is allowed with or
        // without a click.
        bool user_clicked_link;
        NavigationVerdict verdict;
    } cases[] = {
        {"brevora://app/index.html", false, false, NavigationVerdict::allow},
        {"brevora://app/index.html", true, false, NavigationVerdict::refuse},  // reload, meta refresh to itself
        {"brevora://app/index.html", true, true, NavigationVerdict::refuse},
        {"brevora://app/index.html#notes", true, true, NavigationVerdict::allow},
        {"brevora://app/index.html#notes", true, false, NavigationVerdict::allow},
        {"brevora://app/js/app.js", false, false, NavigationVerdict::refuse},
        {"brevora://app/js/app.js", true, true, NavigationVerdict::refuse},
        {"https://example.org/", true, true, NavigationVerdict::open_externally},
        {"HTTP://example.org/", true, true, NavigationVerdict::open_externally},
        {"mailto:someone@example.org", true, true, NavigationVerdict::open_externally},
        {"https://example.org/", true, false, NavigationVerdict::refuse},  // script, refresh or form
        {"https://example.org/", false, false, NavigationVerdict::refuse},
        {"file:///etc/passwd", true, true, NavigationVerdict::refuse},
        {"data:text/html,<p>hi</p>", true, true, NavigationVerdict::refuse},
        {"javascript:alert(1)", true, true, NavigationVerdict::refuse},
        {"ftp://example.org/", true, true, NavigationVerdict::refuse},
        {"httpx://example.org/", true, true, NavigationVerdict::refuse},
        {"about:blank", true, true, NavigationVerdict::refuse},
        {"", true, true, NavigationVerdict::refuse},
    };
    for (const auto& c : cases) {
        // The same address stands in several rows with different flags, so the trace needs all
        // three inputs to name the row.
        SCOPED_TRACE(testing::Message() << c.uri << " entry_shown=" << c.entry_shown
                                        << " clicked=" << c.user_clicked_link);
        EXPECT_EQ(brevora::shell::judge_navigation(c.uri, c.entry_shown, c.user_clicked_link), c.verdict);
    }
}

// A clicked mailto link reaches the mail client with its addresses and text only: no attachment of the user's files,
// no hidden recipient, no other header.
TEST(PageAddress, MailLinksKeepOnlyTheirAddressesAndText) {
    // Fields are kept by a list of allowed names, so an unknown one such as In-Reply-To goes
    // without having to be foreseen. Names match in either case, and an escaped spelling like
    // %61ttach gets no further than the plain one. What is kept stays as written, with its
    // capitals and escapes.
    const struct {
        const char* link;
        // Fragments and empty fields are dropped, so "?&&subject" becomes "?subject", and the
        // question mark goes too when no field is left. A web link comes back unchanged, even with
        // a query field called attach.
        const char* handed_on;
    } cases[] = {
        {"mailto:a@example.org", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=Hi&body=Text%20here", "mailto:a@example.org?subject=Hi&body=Text%20here"},
        {"mailto:a@example.org?attach=/home/u/.ssh/id_rsa", "mailto:a@example.org"},
        {"MAILTO:a@example.org?Attachment=file:///etc/passwd&Subject=x", "MAILTO:a@example.org?Subject=x"},
        {"mailto:a@example.org?%61ttach=%2Fhome%2Fu%2F.ssh%2Fid_rsa&cc=b@example.org",
         "mailto:a@example.org?cc=b@example.org"},
        {"mailto:?to=a@example.org&bcc=c@example.org&In-Reply-To=x&body=y", "mailto:?to=a@example.org&body=y"},
        {"mailto:a@example.org?subject=x#attach=/etc/passwd", "mailto:a@example.org?subject=x"},
        {"mailto:a@example.org?&&subject", "mailto:a@example.org?subject"},
        {"https://example.org/?attach=x#top", "https://example.org/?attach=x#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Compares the whole link, so a reordered or re-encoded field would fail too.
        EXPECT_EQ(brevora::shell::external_link(c.link), c.handed_on);
    }
}

}  // namespace
