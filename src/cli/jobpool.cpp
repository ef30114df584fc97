#include "jobpool.h"

#include "os.h"

#include <system_error>

namespace morvik::cli {

JobPool::JobPool(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back([this, i] { work(i); });
        } catch (const std::system_error &) {
            break;
        }
    }
}

JobPool::~JobPool()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_ready.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void JobPool::post(Job job)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
}

void JobPool::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto idle = [this] { return m_jobs.empty() && m_running == 0; };
    // After a stop signal, a job that waits (on a pipe with no writer) is interrupted,
    // again and again, since it may have started waiting just after the last time.
    while (!m_idle.wait_for(lock, stopCheckInterval, idle)) {
        if (files::os::stopSignal() == 0)
            continue;
        for (std::thread &thread : m_threads)
            files::os::interruptThread(thread);
    }
}

void JobPool::work(unsigned thread)
{
    files::os::blockStopSignals();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_running;
        lock.unlock();
        job(thread);
        lock.lock();
        --m_running;
        if (m_jobs.empty() && m_running == 0)
            m_idle.notify_all();
    }
}

} // namespace morvik::cli
