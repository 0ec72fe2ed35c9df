#pragma once
// The local-image requests of one web view's document, served by a core::LocalImages of its own: no more than
// two files read (and decoded) at a time, the requests for one file served by one read, and whatever still waits
// dropped when the view goes, so that a warm instance does no work for a window that has closed.

#include <webkit2/webkit2.h>

#include <string>

#include "core/preview/state.hpp"

namespace brevora::shell {

// Helper runs one document may have at once.
inline constexpr std::size_t document_image_runs = 2;

// Answers request, for the image that reference (as the document wrote it) names, through the document images of
// request's web view, made for state on the view's first request and ended with the view.
void serve_document_image(WebKitURISchemeRequest* request, const std::string& reference,
                          const core::PreviewState& state);

}  // namespace brevora::shell
