/*
 * Move-only owner of one POSIX descriptor: a non-negative value is closed on destruction or reset,
 * and a move leaves -1 in the source so that only one object closes it.
 */
#pragma once
// A file descriptor that closes itself.

#include <unistd.h>

#include <utility>

namespace brevora::core {

class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) noexcept : m_fd(fd) {}
    unique_fd(unique_fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    [[nodiscard]] int get() const noexcept { return m_fd; }
    [[nodiscard]] explicit operator bool() const noexcept { return m_fd >= 0; }
    // Hands the duty to close to the caller; the destructor then finds -1 and does nothing.
    [[nodiscard]] int release() noexcept { return std::exchange(m_fd, -1); }
    // Closes the held descriptor before storing fd, so fd must not be the one already held.
    void reset(int fd = -1) noexcept {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}  // namespace brevora::core
