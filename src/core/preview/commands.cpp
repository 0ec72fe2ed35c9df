#include "core/preview/commands.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/preview/file_preview.hpp"
#include "core/preview/folder_listing.hpp"
#include "core/preview/index_argument.hpp"
#include "core/preview/office_document.hpp"
#include "core/preview/siblings.hpp"
#include "core/preview/state.hpp"
#include "core/result.hpp"
#include "core/text/excerpt.hpp"
#include "core/text/json_writer.hpp"
#include "core/text/path_text.hpp"

namespace brevora::core {
namespace {

// A command's answer: compact JSON on success, the rejection text on failure. The JSON is shared so that the
// stored start-up record is answered without a copy.
using answer = result<std::shared_ptr<const std::string>>;

answer fresh(std::string json) {
    return std::make_shared<const std::string>(std::move(json));
}
using command_handler = answer (*)(const PreviewState&, const nlohmann::json& args);

answer run_get_file_preview(const PreviewState& state, const nlohmann::json&) {
    const std::shared_future<StartupRecord> record = state.file_state.preview();
    // Start-up may still be building the record: the wait happens here, on the caller's thread (the command
    // thread, never the window's), with the lock already released.
    StartupRecord preview = record.get();
    if (!preview)
        return error{"No file loaded"};
    return preview;
}

answer run_get_sibling_images(const PreviewState& state, const nlohmann::json&) {
    const std::optional<std::string> path = state.file_path.path();
    if (!path)
        return error{"No file path stored"};
    result<SiblingImages> siblings = get_sibling_images(*path, state.file_path.folder());
    if (!siblings)
        return error{std::move(siblings).take_message()};
    return fresh(to_json(siblings.value()));
}

answer run_load_image_by_index(const PreviewState& state, const nlohmann::json& args) {
    // The argument is decoded before the stored path is read, so its error wins even when no path is stored.
    const result<std::int32_t> index = decode_i32_argument(args, "load_image_by_index", "index");
    if (!index)
        return error{index.message()};
    const std::optional<std::string> path = state.file_path.path();
    if (!path)
        return error{"No file path stored"};
    result<std::string> preview = load_image_by_index(*path, index.value(), state.file_path.folder());
    if (!preview)
        return error{std::move(preview).take_message()};
    return fresh(std::move(preview).value());
}

answer run_get_folder_rows(const PreviewState& state, const nlohmann::json& args) {
    const result<std::int32_t> start = decode_i32_argument(args, "get_folder_rows", "start");
    if (!start)
        return error{start.message()};
    const result<std::int32_t> count = decode_i32_argument(args, "get_folder_rows", "count");
    if (!count)
        return error{count.message()};
    // Made with the start-up record, which a page that asks for rows has already received.
    const StartupListing listing = state.file_state.listing().get();
    if (!listing)
        return error{"No folder listed"};
    if (start.value() < 0 || count.value() < 0)
        return error{"Rows " + std::to_string(start.value()) + "+" + std::to_string(count.value()) + " out of range"};
    return fresh(
        folder_rows_json(*listing, static_cast<std::size_t>(start.value()), static_cast<std::size_t>(count.value())));
}

// Another sheet of the previewed workbook: its content as the record's content carries the first (a JSON string).
answer run_load_sheet(const PreviewState& state, const nlohmann::json& args) {
    const result<std::int32_t> index = decode_i32_argument(args, "load_sheet", "index");
    if (!index)
        return error{index.message()};
    if (index.value() < 0)
        return error{"Sheet index out of range: " + std::to_string(index.value())};
    const std::optional<std::string> path = state.file_path.path();
    if (!path)
        return error{"No file path stored"};
    result<std::string> sheet =
        read_office_sheet(path_in_folder(*path, state.file_path.folder()), static_cast<std::size_t>(index.value()));
    if (!sheet)
        return error{std::move(sheet).take_message()};
    return fresh(json_string(sheet.value()));
}

struct command_entry {
    std::string_view name;
    command_handler run;
};

constexpr std::array<command_entry, 5> command_table = {{
    {"get_file_preview", run_get_file_preview},
    {"get_sibling_images", run_get_sibling_images},
    {"load_image_by_index", run_load_image_by_index},
    {"get_folder_rows", run_get_folder_rows},
    {"load_sheet", run_load_sheet},
}};

const command_entry* find_command(std::string_view name) noexcept {
    for (const command_entry& entry : command_table) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

answer parse_and_run(const command_entry& command, const PreviewState& state, std::string_view args_json) {
    if (args_json.size() > arguments_limit_bytes) {
        return error{"invalid arguments for command `" + std::string(command.name) +
                     "`: " + std::to_string(args_json.size()) + " bytes, more than the " +
                     std::to_string(arguments_limit_bytes) + "-byte limit for arguments"};
    }
    const nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
    if (args.is_discarded()) {
        return error{"invalid arguments for command `" + std::string(command.name) + "`: not valid JSON"};
    }
    if (!args.is_object()) {
        return error{"invalid arguments for command `" + std::string(command.name) + "`: expected a JSON object, got " +
                     std::string(args.type_name())};
    }
    return command.run(state, args);
}

answer run_command(const command_entry& command, const PreviewState& state, std::string_view args_json) {
    // Every expected failure is a value already; this only keeps an allocation failure from leaving the call
    // unanswered or escaping into the caller's event loop.
    try {
        return parse_and_run(command, state, args_json);
    } catch (const std::exception& thrown) {
        return error{"command `" + std::string(command.name) + "` failed: " + thrown.what()};
    }
}

}  // namespace

bool dispatch_command(const PreviewState& state, std::string_view name, std::string_view args_json,
                      Responder& responder) {
    const command_entry* command = find_command(name);
    if (command == nullptr)
        return false;
    answer outcome = run_command(*command, state, args_json);
    if (outcome) {
        responder.resolve_shared(std::move(outcome).value());
    } else {
        responder.reject(std::move(outcome).take_message());
    }
    return true;
}

std::string unknown_command_message(std::string_view name) {
    return "unknown command: " + excerpt(name);
}

}  // namespace brevora::core
