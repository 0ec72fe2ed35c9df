#pragma once
// Serving the images that a Markdown file shows from the disk, under our scheme's local-image host.

#include <webkit2/webkit2.h>

#include "core/preview/state_registry.hpp"

namespace brevora::shell {

// Answers request, a local-image address, with the image file its source names beside the previewed file (the
// FilePath of states), or finishes it with an error when there is no such file or core::read_local_image refuses
// it. The request is always finished before this returns.
void serve_local_image(WebKitURISchemeRequest* request, const core::StateRegistry& states);

}  // namespace brevora::shell
