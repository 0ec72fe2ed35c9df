#pragma once
// The preview's two state objects: the start-up path and the start-up record. Start-up creates each one already
// filled (the record perhaps still in the making); afterwards they are only read. Each keeps its value behind its
// own lock: a reader copies the value out under the lock and works on the copy with the lock released.

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/picture.hpp"
#include "core/preview/folder_listing.hpp"

namespace brevora::core {

// The first command-line argument exactly as it was passed (its bytes, not made absolute), or nothing when the
// program was started without one.
class FilePath {
public:
    // folder is where a relative path is found: empty for the process's working folder, else an absolute folder
    // (the warm instance's caller's, so that no command ever depends on the process's working folder).
    explicit FilePath(std::optional<std::string> path, std::string folder = {})
        : m_path(std::move(path)), m_folder(std::move(folder)) {}
    FilePath(const FilePath&) = delete;
    FilePath& operator=(const FilePath&) = delete;

    // A copy of the path, taken under the lock.
    [[nodiscard]] std::optional<std::string> path() const {
        std::lock_guard guard(m_lock);
        return m_path;
    }
    // Never changes after construction, so it needs no lock.
    [[nodiscard]] const std::string& folder() const noexcept { return m_folder; }

private:
    mutable std::mutex m_lock;
    std::optional<std::string> m_path;
    const std::string m_folder;
};

// The start-up record as its JSON answer, written once and then shared read-only, so that a copy is a pointer,
// never the record's content (tens of megabytes for an image). Null when the program was started without an
// argument.
using StartupRecord = std::shared_ptr<const std::string>;

// The first screen of a large start-up picture: a smaller JPEG (or PNG, for a decoded picture with transparency)
// that the page shows while the whole picture travels and the web view decodes it. Shared read-only; null when the
// start-up file has none.
using FirstScreen = std::shared_ptr<const Picture>;
// The start-up picture that the decoder helper made, when the file needed it: the record names it by
// startup_picture_address instead of carrying it. Shared read-only; null for any other file.
using StartupPicture = std::shared_ptr<const Picture>;
// The address under which the page gets the start-up picture; the record's content holds it.
inline constexpr std::string_view startup_picture_address = "brevora://picture/";

// The start-up folder's entries, when the file is a folder: get_folder_rows describes them a range at a time.
// Shared read-only; null for any other file.
using StartupListing = std::shared_ptr<const FolderListing>;

// The record start-up builds for that argument (or its substitute), its image's first screen and its decoded
// picture. Start-up may still be building them while the window comes up: a reader copies a future under the lock
// and waits for its value afterwards, on its own thread. All futures are always valid.
class FileState {
public:
    explicit FileState(std::shared_future<StartupRecord> preview,
                       std::shared_future<FirstScreen> first_screen = ready(FirstScreen()),
                       std::shared_future<StartupPicture> picture = ready(StartupPicture()),
                       std::shared_future<StartupListing> listing = ready(StartupListing()))
        : m_preview(std::move(preview)),
          m_first_screen(std::move(first_screen)),
          m_picture(std::move(picture)),
          m_listing(std::move(listing)) {}
    // A record that is ready, without a first screen or a picture of its own.
    explicit FileState(StartupRecord ready_preview) : FileState(ready(std::move(ready_preview))) {}
    FileState(const FileState&) = delete;
    FileState& operator=(const FileState&) = delete;

    [[nodiscard]] std::shared_future<StartupRecord> preview() const { return copy(m_preview); }
    [[nodiscard]] std::shared_future<FirstScreen> first_screen() const { return copy(m_first_screen); }
    [[nodiscard]] std::shared_future<StartupPicture> picture() const { return copy(m_picture); }
    [[nodiscard]] std::shared_future<StartupListing> listing() const { return copy(m_listing); }

private:
    template <class T>
    static std::shared_future<T> ready(T value) {
        std::promise<T> made;
        made.set_value(std::move(value));
        return made.get_future().share();
    }
    template <class T>
    [[nodiscard]] std::shared_future<T> copy(const std::shared_future<T>& made) const {
        std::lock_guard guard(m_lock);
        return made;
    }

    mutable std::mutex m_lock;
    std::shared_future<StartupRecord> m_preview;
    std::shared_future<FirstScreen> m_first_screen;
    std::shared_future<StartupPicture> m_picture;
    std::shared_future<StartupListing> m_listing;
};

// What start-up hands to everything that serves the preview: the commands, the bridge and the page's scheme. Made
// once per preview and shared read-only; whoever still works for the preview keeps it alive.
struct PreviewState {
    FileState file_state;
    FilePath file_path;
};

}  // namespace brevora::core
