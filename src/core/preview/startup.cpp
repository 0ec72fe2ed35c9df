#include "core/preview/startup.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/file_reader.hpp"
#include "core/preview/classification.hpp"
#include "core/preview/file_preview.hpp"
#include "core/preview/preview_builder.hpp"
#include "core/preview/state.hpp"
#include "core/text/path_text.hpp"

namespace brevora::core {
namespace {

// The record that stands in when the path cannot be queried or cannot be built, as its JSON answer. file_name
// is the whole path as passed; bytes that are not UTF-8 show as U+FFFD because the record is text.
std::string substitute_record(const std::string& path, std::string content) {
    FilePreview record;
    record.file_type = "unsupported";
    record.content = std::move(content);
    record.file_name = display_path(path);
    return to_json(record);
}

// What start-up puts before a reason in a record's content. The page shows the reason on the file's card.
constexpr std::string_view reason_prefix = "Error: ";

// The record for path as passed, whose file is found at file (path itself, or path taken from another folder).
std::string startup_record(const std::string& passed, const std::string& path) {
    // The existence check only decides between "not found" and "build it"; its error text is dropped on purpose.
    if (!stat_following_links(path))
        return substitute_record(passed, "");
    const PathName name = path_name(passed);
    const FileClassification classification = classify_file(path, name);
    // A card needs nothing read, so the builder succeeds for a file that may not be read; the card says so all the
    // same, in the words the builder uses when reading fails.
    if (classification.kind == PreviewKind::Unsupported && classification.mime_type != directory_mime_type) {
        if (std::optional<std::string> refused = why_unreadable(path)) {
            result<FilePreview> card = build_preview(path, classification.kind, classification.mime_type);
            if (card) {
                card->file_name = display_file_name(name);
                card->content = std::string(reason_prefix) + "Cannot read file: " + *refused;
                return to_json(card.value());
            }
        }
    }
    result<std::string> built = build_preview_json(path, name, classification.kind, classification.mime_type);
    if (!built)
        return substitute_record(passed, std::string(reason_prefix) + built.message());
    return std::move(built).value();
}

}  // namespace

std::unique_ptr<StateRegistry> prepare_startup(std::span<const char* const> args, const std::string& folder) {
    std::optional<std::string> path;
    std::shared_ptr<const std::string> preview;
    // Only the first argument counts; it is a path even when it looks like an option. Its bytes are kept as they
    // are, so a name that is not UTF-8 still opens.
    if (!args.empty() && args.front() != nullptr) {
        path.emplace(args.front());
        preview = std::make_shared<const std::string>(startup_record(*path, path_in_folder(*path, folder)));
    }

    auto states = std::make_unique<StateRegistry>();
    states->manage(std::make_shared<FileState>(std::move(preview)));
    states->manage(std::make_shared<FilePath>(std::move(path), folder));
    return states;
}

}  // namespace brevora::core
