#pragma once
// Jobs started in the order they came, no more than a limit of them at a time; the rest wait their turn. Closing
// drops every waiting job and every later one. Used from one thread: the one that adds jobs and hears them end.

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace brevora::core {

class LimitedRuns {
public:
    struct Job {
        std::function<void()> start;  // begins the job; finished() is called once it has ended
        std::function<void()> drop;   // the job will never start
    };

    explicit LimitedRuns(std::size_t limit) noexcept : m_limit(limit) {}

    void add(Job job) {
        if (m_closed) {
            job.drop();
            return;
        }
        m_waiting.push_back(std::move(job));
        start_waiting();
    }
    // A started job has ended: the next one may start.
    void finished() {
        if (m_running > 0)
            --m_running;
        start_waiting();
    }
    void close() {
        m_closed = true;
        std::deque<Job> dropped = std::exchange(m_waiting, {});
        for (Job& job : dropped)
            job.drop();
    }

    [[nodiscard]] std::size_t running() const noexcept { return m_running; }
    [[nodiscard]] std::size_t waiting() const noexcept { return m_waiting.size(); }

private:
    void start_waiting() {
        while (!m_closed && m_running < m_limit && !m_waiting.empty()) {
            Job job = std::move(m_waiting.front());
            m_waiting.pop_front();
            ++m_running;
            job.start();
        }
    }

    std::size_t m_limit;
    std::size_t m_running = 0;
    bool m_closed = false;
    std::deque<Job> m_waiting;
};

}  // namespace brevora::core
