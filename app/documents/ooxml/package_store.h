#pragma once

// What the package's reading and saving share inside: part keys, the packages held in memory and a zip handle
// discarded unless released. Only package*.cpp include it.

#include "documents/ooxml/package_limits.h"

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <map>
#include <memory>

namespace verindo::packaging {

// The name a part is looked up by: without a leading "/", lower-cased.
QString partKey(const QString &partName);

// Packages held in memory, by the name they are opened with.
struct HeldPackage
{
    QByteArray bytes;
    QByteArray saved;
    PackageLimits limits;
    std::shared_ptr<PackageBudget> budget;
    bool isSavePath = false;
};
// The package held under that name on this thread, or null.
HeldPackage *heldPackage(const QString &name);

// A zip_t handle that is discarded unless released.
struct ArchiveGuard
{
    zip_t *archive;
    ~ArchiveGuard()
    {
        if (archive)
            zip_discard(archive);
    }
};

} // namespace verindo::packaging
