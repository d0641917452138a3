#include "engine/background.h"

#include <QThread>

#include <algorithm>

namespace verindo {

QThreadPool &backgroundThreads()
{
    // Never deleted, so that its threads outlive every task, also those of static objects' destructors.
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setExpiryTimeout(-1);
        // Tasks wait on others (a copy on the pieces it deflates): with this many threads waiting never starves.
        threads->setMaxThreadCount(std::max(QThread::idealThreadCount(), 4) * 8);
        return threads;
    }();
    return *pool;
}

} // namespace verindo
