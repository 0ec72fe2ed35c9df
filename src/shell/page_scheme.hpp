#pragma once
// The URI scheme that serves the stored page to the web view.

#include <webkit2/webkit2.h>

#include "shell/page_table.hpp"

namespace brevora::shell {

// The policy sent with every stored file: it forbids only what the page never needs (network connections from
// scripts, a changed base address, form submissions, plugins and frames).
inline constexpr const char* page_content_security_policy =
    "connect-src 'none'; base-uri 'none'; form-action 'none'; object-src 'none'; frame-src 'none'";

// Registers page_scheme on context: each request is answered with the decompressed file of table at the request's
// path, its content type and the policy above, or finished with an error when the table has no such file. table
// must outlive context.
void register_page_scheme(WebKitWebContext* context, const PageTable& table);

}  // namespace brevora::shell
