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

// Runs work on one of backgroundThreads() and returns its result to come, as std::async with
// std::launch::async would; an exception that work throws comes out of the future's get().
template <typename Work>
std::future<std::invoke_result_t<Work &>> inBackground(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    backgroundThreads().start([task] { (*task)(); });
    return result;
}

} // namespace verindo
