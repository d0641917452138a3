#pragma once

#include <QThreadPool>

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

} // namespace verindo
