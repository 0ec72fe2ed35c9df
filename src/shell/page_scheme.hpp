#pragma once
// The URI scheme that serves the stored page to the web view.

#include <webkit2/webkit2.h>

#include <functional>

#include "core/preview/state.hpp"
#include "shell/page_table.hpp"

namespace brevora::shell {

// The policy sent with every stored file. The page loads its own files from our scheme's page host and nothing from
// anywhere else: no network, no other scheme, and none of our other hosts, whose answers are the disk's files, except
// as images. Images may also be data: and blob: URLs, which carry their own bytes; scripts fetch only a PDF page's
// words; media come from file: URLs, as the engine's media back-end plays no scheme of a program's own (the page names
// only the previewed video or song there, and the sanitiser lets no media element through from a document);
// plug-ins, frames, manifests and prefetching have no use at all. No inline script or style runs; styles that
// scripts set through the DOM are not inline styles.
inline constexpr const char* page_content_security_policy =
    "default-src 'none'; "
    "script-src brevora://app; style-src brevora://app; font-src brevora://app; worker-src brevora://app; "
    "img-src brevora://app brevora://local-image brevora://first-screen brevora://picture brevora://document-picture "
    "brevora://pdf brevora://font data: blob:; "
    "connect-src brevora://pdf; media-src file:; object-src 'none'; frame-src 'none'; child-src 'none'; "
    "manifest-src 'none'; prefetch-src 'none'; base-uri 'none'; form-action 'none'";

// The state of the preview that view shows, or null when view shows none (yet); called on the main thread.
using StatesOfView = std::function<const core::PreviewState*(WebKitWebView* view)>;

// Registers page_scheme on context: each request is answered with the decompressed file of table at the request's
// path (a stylesheet's font stacks less the families that fontconfig lacks), its content type and the policy above,
// or finished with an error when the table has no such file; a local-image address is answered by serve_local_image
// with the previewed file of the requesting view, as states_of finds it, the first-screen and the start-up picture's
// addresses with what start-up made of that file. table must outlive context; whatever states_of returns must
// outlive the request.
void register_page_scheme(WebKitWebContext* context, const PageTable& table, StatesOfView states_of);

}  // namespace brevora::shell
