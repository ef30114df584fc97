#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that run the jobs given to them, each job once, in no fixed order.
// The threads keep the stop signals away from themselves, so that a signal reaches
// the main thread and interrupts what it waits for.
namespace morvik::cli {

// How often a wait for jobs looks whether a stop signal has come.
inline constexpr std::chrono::milliseconds stopCheckInterval{100};

class JobPool
{
public:
    // A job learns which thread runs it (0 to threads() - 1), to use that thread's
    // own state.
    using Job = std::function<void(unsigned thread)>;

    // Starts up to count threads; fewer when the system will not start more.
    explicit JobPool(unsigned count);
    // Waits for every job given, then ends the threads.
    ~JobPool();
    JobPool(const JobPool &) = delete;
    JobPool &operator=(const JobPool &) = delete;

    unsigned threads() const noexcept { return unsigned(m_threads.size()); }
    void post(Job job);
    // Waits until every job given so far has ended; after a stop signal, interrupts
    // what the jobs wait for.
    void wait();

private:
    void work(unsigned thread);

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::size_t m_running = 0;
    bool m_ending = false;
    std::vector<std::thread> m_threads;
};

} // namespace morvik::cli
