#pragma once

#include <QThreadPool>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace verindo {

// The threads background work runs on. They never end while the program runs: a thread that ends frees its
// thread-local storage, and MinGW-w64's builds free it before running the destructors kept there (Qt's regular
// expressions keep one), which crashes the program.
QThreadPool &backgroundThreads();

// Runs work on one of backgroundThreads(), or on the calling thread when all are busy, and returns its result
// to come; an exception that work throws comes out of the future's get(). Unlike std::async's, the future does
// not wait for the work when it is dropped: work must own what it reads.
template <typename Work>
std::future<std::invoke_result_t<Work &>> inBackground(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    // With every thread busy (tasks that wait on other tasks) the work runs here instead: waiting never starves.
    if (!backgroundThreads().tryStart([task] { (*task)(); }))
        (*task)();
    return result;
}

// Work handed to at most a few threads of backgroundThreads() that stay for all of it, taking it in the order it
// was added: what a thread's work takes from the memory allocator then serves its next work, instead of every
// thread of the pool keeping some. Work added while no thread could be had runs on the calling thread at once.
// As with inBackground(), work must own what it reads, or the caller must wait for it; the threads go back to
// the pool once the lanes are let go of and their work is done.
class WorkLanes
{
public:
    explicit WorkLanes(int lanes) : lanes_(lanes) {}
    ~WorkLanes();
    WorkLanes(const WorkLanes &) = delete;
    WorkLanes &operator=(const WorkLanes &) = delete;

    template <typename Work>
    std::future<std::invoke_result_t<Work &>> add(Work work)
    {
        using Result = std::invoke_result_t<Work &>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> result = task->get_future();
        if (!queue([task] { (*task)(); }))
            (*task)();
        return result;
    }

private:
    struct Queue;
    // Queues task for the lanes, starting one more when it can; false when there is no lane to run it.
    bool queue(std::function<void()> task);

    int lanes_;
    int started_ = 0;
    std::shared_ptr<Queue> queue_;
};

} // namespace verindo
