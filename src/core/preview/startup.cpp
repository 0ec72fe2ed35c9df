#include "core/preview/startup.hpp"

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/file_reader.hpp"
#include "core/opened_file.hpp"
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

std::string startup_record(const std::string& passed, const std::string& path, const DecodedDelivery& delivery) {
    OpenedFile file = OpenedFile::open(path);
    // The existence check only decides between "not found" and "build it"; its error text is dropped on purpose.
    if (!file.metadata())
        return substitute_record(passed, "");
    const PathName name = path_name(passed);
    const FileClassification classification = classify_file(file, name);
    // A card needs nothing read, so the builder succeeds for a file that may not be read; the card says so all the
    // same, in the words the builder uses when reading fails. A file that opened can be read.
    if (classification.kind == PreviewKind::Unsupported && classification.mime_type != directory_mime_type &&
        !file.is_open()) {
        if (std::optional<std::string> refused = why_unreadable(path)) {
            result<FilePreview> card = build_preview(file, name, classification.kind, classification.mime_type);
            if (card) {
                card->content = std::string(reason_prefix) + "Cannot read file: " + *refused;
                return to_json(card.value());
            }
        }
    }
    result<std::string> built = build_preview_json(file, name, classification.kind, classification.mime_type, delivery);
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

// What start-up promises the readers of FileState, each kept once, as soon as it is known.
struct startup_promises {
    std::promise<StartupRecord> record;
    std::promise<FirstScreen> first_screen;
    std::promise<StartupPicture> picture;
    std::promise<StartupListing> listing;

    // The state whose FileState waits for these promises; built in place, as the state objects never move.
    std::shared_ptr<const PreviewState> state(std::optional<std::string> path, const std::string& folder) {
        return std::shared_ptr<const PreviewState>(
            new PreviewState{FileState(record.get_future().share(), first_screen.get_future().share(),
                                       picture.get_future().share(), listing.get_future().share()),
                             FilePath(std::move(path), folder)});
    }
};

std::shared_ptr<const PreviewState> without_file(const std::string& folder) {
    return std::shared_ptr<const PreviewState>(
        new PreviewState{FileState(StartupRecord()), FilePath(std::nullopt, folder)});
}

// A promise kept at most once: the first value given wins, later ones are dropped.
template <class T>
class kept_once {
public:
    explicit kept_once(std::promise<T>& promise) : m_promise(promise) {}
    void give(T value) {
        if (!m_given) {
            m_given = true;
            m_promise.set_value(std::move(value));
        }
    }
    [[nodiscard]] bool given() const noexcept { return m_given; }

private:
    std::promise<T>& m_promise;
    bool m_given = false;
};

std::shared_ptr<const Picture> served(Picture picture) {
    return std::make_shared<const Picture>(std::move(picture));
}

// Makes the record with make and keeps every promise. A picture that the helper decodes sends its first screen
// ahead of itself (the page shows it while the record is still being made, when with_first_screens) and is kept
// beside the record, which names it. A JPEG that the web view draws gets its first screen after the record, which
// the page needs first.
void keep_startup_promises(startup_promises& promises, const RecordMaker& make, const std::string& passed,
                           const std::string& found, bool with_first_screens) noexcept {
    kept_once first_screen(promises.first_screen);
    kept_once picture(promises.picture);
    kept_once listing(promises.listing);
    DecodedDelivery delivery;
    if (with_first_screens) {
        delivery.first_screen = [&first_screen](Picture small) { first_screen.give(served(std::move(small))); };
    }
    delivery.keep_picture = [&picture](Picture whole) {
        picture.give(served(std::move(whole)));
        return std::string(startup_picture_address);
    };
    delivery.keep_listing = [&listing](FolderListing entries) {
        listing.give(std::make_shared<const FolderListing>(std::move(entries)));
    };
    try {
        promises.record.set_value(std::make_shared<const std::string>(make(passed, found, delivery)));
    } catch (...) {
        // Only an allocation failure gets here; the command that waits for the record reports it.
        promises.record.set_exception(std::current_exception());
    }
    try {
        if (with_first_screens && !first_screen.given()) {
            result<Picture> small = first_screen_for_page(found);
            first_screen.give(small ? served(std::move(small).value()) : FirstScreen());
        }
    } catch (...) {
    }
    // Whatever failed above, no reader waits for ever.
    try {
        picture.give(StartupPicture());
        first_screen.give(FirstScreen());
        listing.give(StartupListing());
    } catch (...) {
    }
}

}  // namespace

std::shared_ptr<const PreviewState> prepare_startup(std::span<const char* const> args, const std::string& folder) {
    std::optional<std::string> path = startup_path(args);
    if (!path)
        return without_file(folder);
    // Nothing is shown before the record here, so no first screen is made.
    startup_promises promises;
    auto state = promises.state(path, folder);
    keep_startup_promises(promises, startup_record, *path, path_in_folder(*path, folder), false);
    return state;
}

std::shared_ptr<const PreviewState> begin_startup(std::span<const char* const> args, const std::string& folder,
                                                  RecordMaker make) {
    std::optional<std::string> path = startup_path(args);
    if (!path)
        return without_file(folder);

    // Shared with the thread, so that the record can still be made here when no thread starts.
    auto promises = std::make_shared<startup_promises>();
    auto state = promises->state(path, folder);
    auto build = [promises, make = std::move(make), passed = *path, found = path_in_folder(*path, folder)]() noexcept {
        keep_startup_promises(*promises, make, passed, found, true);
    };
    try {
        std::thread(build).detach();
    } catch (const std::system_error&) {
        build();
    }
    return state;
}

}  // namespace brevora::core
