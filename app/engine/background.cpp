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
        // Some stand waiting on others (a copy on the pieces it deflates) while the rest work.
        threads->setMaxThreadCount(std::max(QThread::idealThreadCount(), 4) * 2);
        return threads;
    }();
    return *pool;
}

} // namespace verindo
