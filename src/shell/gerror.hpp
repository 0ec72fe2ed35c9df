#pragma once
// The one place where a GError becomes the program's own error value.

#include <glib.h>

#include "core/result.hpp"
#include "shell/glib_handles.hpp"

namespace brevora::shell {

// The error's message, or a stand-in text when error is null or has no message.
[[nodiscard]] std::string message_of(const GError* error);

// Converts and frees the error; a null error gives the stand-in text.
[[nodiscard]] core::error to_error(gerror_ptr error);

}  // namespace brevora::shell
