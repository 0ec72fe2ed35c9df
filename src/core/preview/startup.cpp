#include "core/preview/startup.hpp"

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/file_reader.hpp"
#include "core/preview/classification.hpp"
#include "core/preview/file_preview.hpp"
#include "core/preview/local_image.hpp"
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

}  // namespace

std::string startup_record(const std::string& passed, const std::string& path, const FirstScreenSink& first_screen) {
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
    result<std::string> built =
        build_preview_json(path, name, classification.kind, classification.mime_type, first_screen);
    if (!built)
        return substitute_record(passed, std::string(reason_prefix) + built.message());
    return std::move(built).value();
}

namespace {

// The first argument, when there is one: it is a path even when it looks like an option. Its bytes are kept as
// they are, so a name that is not UTF-8 still opens.
std::optional<std::string> startup_path(std::span<const char* const> args) {
    if (args.empty() || args.front() == nullptr)
        return std::nullopt;
    return std::string(args.front());
}

std::unique_ptr<StateRegistry> registry(std::shared_ptr<FileState> file, std::optional<std::string> path,
                                        const std::string& folder) {
    auto states = std::make_unique<StateRegistry>();
    states->manage(std::move(file));
    states->manage(std::make_shared<FilePath>(std::move(path), folder));
    return states;
}

}  // namespace

std::unique_ptr<StateRegistry> prepare_startup(std::span<const char* const> args, const std::string& folder) {
    std::optional<std::string> path = startup_path(args);
    StartupRecord preview;
    if (path)
        preview = std::make_shared<const std::string>(startup_record(*path, path_in_folder(*path, folder)));
    return registry(std::make_shared<FileState>(std::move(preview)), std::move(path), folder);
}

std::unique_ptr<StateRegistry> begin_startup(std::span<const char* const> args, const std::string& folder,
                                             RecordMaker make) {
    std::optional<std::string> path = startup_path(args);
    if (!path)
        return registry(std::make_shared<FileState>(StartupRecord()), std::move(path), folder);

    // Shared with the thread, so that the record can still be made here when no thread starts.
    auto made = std::make_shared<std::promise<StartupRecord>>();
    auto first = std::make_shared<std::promise<FirstScreen>>();
    auto file = std::make_shared<FileState>(made->get_future().share(), first->get_future().share());
    auto build = [made, first, make = std::move(make), passed = *path,
                  found = path_in_folder(*path, folder)]() noexcept {
        bool first_given = false;
        const auto give_first = [&first, &first_given](FirstScreen picture) {
            if (!first_given) {
                first_given = true;
                first->set_value(std::move(picture));
            }
        };
        // A picture that the helper decodes sends its first screen ahead of itself: the page shows it while the
        // record is still being made.
        const FirstScreenSink on_first_screen = [&give_first](DecodedImage picture) {
            give_first(std::make_shared<const FirstScreenPicture>(
                FirstScreenPicture{std::move(picture.mime_type), std::move(picture.bytes)}));
        };
        try {
            made->set_value(std::make_shared<const std::string>(make(passed, found, on_first_screen)));
        } catch (...) {
            // Only an allocation failure gets here; the command that waits for the record reports it.
            made->set_exception(std::current_exception());
        }
        // A JPEG that the web view draws gets its first screen after the record, which the page needs first.
        try {
            if (!first_given) {
                result<LocalImage> picture = first_screen_for_page(found);
                give_first(picture ? std::make_shared<const FirstScreenPicture>(
                                         FirstScreenPicture{std::move(picture->mime_type), std::move(picture->bytes)})
                                   : FirstScreen());
            }
        } catch (...) {
            give_first(FirstScreen());
        }
    };
    try {
        std::thread(build).detach();
    } catch (const std::system_error&) {
        build();
    }
    return registry(std::move(file), std::move(path), folder);
}

}  // namespace brevora::core
