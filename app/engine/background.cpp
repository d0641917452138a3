#include "engine/background.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace verindo {

QThreadPool &backgroundThreads()
{
    // Never deleted, so that its threads outlive every task, also those of static objects' destructors.
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setExpiryTimeout(-1);
        // Some stand waiting on others (a copy on the pieces it deflates) while the rest work.
        threads->setMaxThreadCount(std::max(QThread::idealThreadCount(), 4) * 2);
        return threads;
    }();
    return *pool;
}

struct WorkLanes::Queue
{
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool closed = false;

    void serve()
    {
        for (;;) {
            std::unique_lock held(lock);
            ready.wait(held, [this] { return closed || !tasks.empty(); });
            if (tasks.empty())
                return;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            held.unlock();
            task();
        }
    }
};

WorkLanes::~WorkLanes()
{
    if (!queue_)
        return;
    const std::lock_guard held(queue_->lock);
    queue_->closed = true;
    queue_->ready.notify_all();
}

bool WorkLanes::queue(std::function<void()> task)
{
    if (!queue_)
        queue_ = std::make_shared<Queue>();
    if (started_ < lanes_ && backgroundThreads().tryStart([queue = queue_] { queue->serve(); }))
        ++started_;
    if (started_ == 0)
        return false;
    const std::lock_guard held(queue_->lock);
    queue_->tasks.push_back(std::move(task));
    queue_->ready.notify_one();
    return true;
}

} // namespace verindo
