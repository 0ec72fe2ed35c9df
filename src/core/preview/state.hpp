#pragma once
// The process's two shared state objects: the start-up path and the start-up record. Start-up creates each one
// already filled (the record perhaps still in the making); afterwards they are only read, each under its own lock.

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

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

// The record start-up builds for that argument (or its substitute). Start-up may still be building it while the
// window comes up: a command copies the future under the lock and waits for the record afterwards, on its own
// thread. The future is always valid.
struct FileState {
    explicit FileState(std::shared_future<StartupRecord> initial) : preview(std::move(initial)) {}
    // A record that is ready.
    explicit FileState(StartupRecord ready) : preview(ready_record(std::move(ready))) {}
    guarded<std::shared_future<StartupRecord>> preview;

private:
    static std::shared_future<StartupRecord> ready_record(StartupRecord record) {
        std::promise<StartupRecord> made;
        made.set_value(std::move(record));
        return made.get_future().share();
    }
};

}  // namespace brevora::core
