#pragma once
// The dispatcher of the page's three commands: get_file_preview, get_sibling_images, load_image_by_index.

#include <string>
#include <string_view>

#include "core/preview/state_registry.hpp"

namespace brevora::core {

// Receives the one answer to a page call.
class Responder {
public:
    virtual ~Responder() = default;
    // json_value: the command's answer as compact JSON text.
    virtual void resolve(std::string json_value) = 0;
    // message: the exact text the page's call is rejected with.
    virtual void reject(std::string message) = 0;
};

// Runs the command called name with the call's arguments (a JSON object as text) against the registered state.
// For one of the three names (exact, case-sensitive) it answers through responder exactly once and returns true;
// for any other name it leaves responder untouched and returns false.
bool dispatch_command(const StateRegistry& states, std::string_view name, std::string_view args_json,
                      Responder& responder);

}  // namespace brevora::core
