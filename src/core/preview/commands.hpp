#pragma once
// The dispatcher of the page's commands: get_file_preview, get_sibling_images, load_image_by_index,
// get_folder_rows, which describes a range of the start-up folder's entries (folder_rows_json), and load_sheet for a
// workbook's other sheets.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/preview/state.hpp"

namespace brevora::core {

// Receives the one answer to a page call.
class Responder {
public:
    virtual ~Responder() = default;
    // json_value: the command's answer as compact JSON text, valid only during the call (for an image, tens of
    // megabytes that are not copied on the way here).
    virtual void resolve(const std::string& json_value) = 0;
    // The same answer, shared: a responder that keeps the answer beyond the call keeps this pointer rather than a
    // copy of its text. Unless overridden, it resolves with the text.
    virtual void resolve_shared(std::shared_ptr<const std::string> json_value) { resolve(*json_value); }
    // message: the exact text the page's call is rejected with.
    virtual void reject(std::string message) = 0;
};

// Bytes of a call's arguments object that a command accepts; a larger one is refused before it is parsed.
inline constexpr std::size_t arguments_limit_bytes = std::size_t{1024} * 1024;

// Runs the command called name with the call's arguments (a JSON object as text) against the preview's state.
// name is compared in full with the command names, byte for byte and case-sensitively, embedded NUL bytes
// included. For one of them it answers through responder exactly once and returns true; for any other name
// it leaves responder untouched and returns false. get_file_preview waits, on the calling thread, until start-up
// has finished the record: never call it on a thread that must stay responsive.
bool dispatch_command(const PreviewState& state, std::string_view name, std::string_view args_json,
                      Responder& responder);

// The rejection for a name that dispatch_command gave up: "unknown command: {name}", quoting at most the first
// 200 bytes of name.
[[nodiscard]] std::string unknown_command_message(std::string_view name);

}  // namespace brevora::core
