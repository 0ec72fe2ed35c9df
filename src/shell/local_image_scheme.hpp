#pragma once
// Serving the images that a Markdown file shows from the disk, under our scheme's local-image host, and the
// previewed image's first screen under the first-screen host.

#include <webkit2/webkit2.h>

#include <functional>

#include "core/picture.hpp"
#include "core/preview/local_images.hpp"
#include "core/preview/state.hpp"
#include "core/result.hpp"

namespace brevora::shell {

// Answers request with the picture that read makes, called on a worker thread (read may take seconds); the request
// is finished on the main thread, with an error when read fails.
void serve_picture_from_worker(WebKitURISchemeRequest* request, std::function<core::result<core::Picture>()> read);

// Answers request, a local-image address, with the image file its source names beside the previewed file (the
// FilePath of state), through the document images of its view (serve_document_image): decoded by the confined
// helper when the web view cannot draw it, or finished with an error when there is no such file in the document's
// folder tree or core::LocalImages refuses it. Files are read (and decoded) on worker threads, so a slow or hostile
// image never holds up the window; the request is finished later, on the main thread.
void serve_local_image(WebKitURISchemeRequest* request, const core::PreviewState& state);

// Finishes request with picture, under its type and the page's policy, or with picture's error.
void finish_with_picture(WebKitURISchemeRequest* request, const core::result<core::SharedPicture>& picture);

// Answers request, the first-screen address, with the first screen that start-up makes for the previewed file (the
// FileState of state), waited for on a worker thread, or finishes it with an error when that file has none.
// Serves a document-picture address: the picture stored in the previewed office document as that part, read by
// the confined helper on a worker thread.
void serve_document_picture(WebKitURISchemeRequest* request, const core::PreviewState& state);

void serve_first_screen(WebKitURISchemeRequest* request, const core::PreviewState& state);

// Answers request, the start-up picture's address (core::startup_picture_address), with the picture that the decoder
// helper made of the previewed file at start-up, which the record names instead of carrying it; not found when
// start-up made none.
void serve_startup_picture(WebKitURISchemeRequest* request, const core::PreviewState& state);

// Answers request, a PDF address (pdf_address.hpp), with that page of the previewed PDF drawn as a picture, or with
// its words as JSON, made by the confined PDF helper on a worker thread; finishes it with an error for any other
// address and when the helper fails.
void serve_pdf_part(WebKitURISchemeRequest* request, const core::PreviewState& state);

}  // namespace brevora::shell
