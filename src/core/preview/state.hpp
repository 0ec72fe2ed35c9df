#pragma once
// The process's two shared state objects: the start-up path and the start-up record. Start-up creates each one
// already filled (the record perhaps still in the making); afterwards they are only read, each under its own lock.

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/picture.hpp"

namespace brevora::core {

// A value behind its own exclusive lock. Readers get a copy; the lock is held only while the copy is made.
template <class T>
class guarded {
public:
    explicit guarded(T value) : m_value(std::move(value)) {}
    guarded(const guarded&) = delete;
    guarded& operator=(const guarded&) = delete;

    // A copy of the value, taken under the lock and returned after the lock is released.
    [[nodiscard]] T copy() const {
        std::lock_guard guard(m_lock);
        return m_value;
    }

private:
    mutable std::mutex m_lock;
    T m_value;
};

// The first command-line argument exactly as it was passed (its bytes, not made absolute), or nothing when the
// program was started without one.
// folder is where a relative path is found: empty for the process's working folder, else an absolute folder
// (the warm instance's caller's, so that no command ever depends on the process's working folder). It never
// changes after construction.
struct FilePath {
    explicit FilePath(std::optional<std::string> initial, std::string base = {})
        : path(std::move(initial)), folder(std::move(base)) {}
    guarded<std::optional<std::string>> path;
    const std::string folder;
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

// The record start-up builds for that argument (or its substitute), its image's first screen and its decoded
// picture. Start-up may still be building them while the window comes up: a reader copies a future under the lock
// and waits for its value afterwards, on its own thread. All futures are always valid.
struct FileState {
    explicit FileState(std::shared_future<StartupRecord> initial,
                       std::shared_future<FirstScreen> first = ready(FirstScreen()),
                       std::shared_future<StartupPicture> decoded = ready(StartupPicture()))
        : preview(std::move(initial)), first_screen(std::move(first)), picture(std::move(decoded)) {}
    // A record that is ready, without a first screen or a picture of its own.
    explicit FileState(StartupRecord ready_preview) : FileState(ready(std::move(ready_preview))) {}
    guarded<std::shared_future<StartupRecord>> preview;
    guarded<std::shared_future<FirstScreen>> first_screen;
    guarded<std::shared_future<StartupPicture>> picture;

private:
    template <class T>
    static std::shared_future<T> ready(T value) {
        std::promise<T> made;
        made.set_value(std::move(value));
        return made.get_future().share();
    }
};

}  // namespace brevora::core
