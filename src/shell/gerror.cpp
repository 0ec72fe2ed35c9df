/*
 * Turns a GError into an owned error value, copying its text before the by-value handle frees it.
 */
#include "shell/gerror.hpp"

namespace brevora::shell {

std::string message_of(const GError* error) {
    if (error == nullptr || error->message == nullptr || error->message[0] == '\0') {
        return "unknown error";
    }
    return error->message;
}

core::error to_error(gerror_ptr error) {
    return core::error{message_of(error.get())};
}

}  // namespace brevora::shell
