#pragma once
// Serving the previewed font's pictures (its sample lines and glyph tiles, drawn by the font helper) under our
// scheme's font host.

#include <webkit2/webkit2.h>

#include "core/preview/state.hpp"

namespace brevora::shell {

// Answers request, a font picture address (core::font_picture_prefix), with the picture that the font helper draws
// of the previewed font (the FilePath of state), made on a worker thread; an error when the address is malformed or
// the previewed file is not a font.
void serve_font_picture(WebKitURISchemeRequest* request, const core::PreviewState& state);

}  // namespace brevora::shell
