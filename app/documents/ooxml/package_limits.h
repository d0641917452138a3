#pragma once

#include <QtGlobal>

namespace verindo {

// Bounds that keep a hostile package (a zip bomb, absurd nesting) from exhausting memory. They hold for a file
// with every package embedded in it together. Generous for real documents; tests may lower them.
struct PackageLimits
{
    qint64 maxPartSize = qint64(512) << 20;      // inflated bytes of one part
    qint64 maxTotalInflated = qint64(1) << 30;   // inflated bytes of all parts read from one package
    qint64 maxEntries = 100000;                  // entries in the zip directory
    int maxXmlDepth = 256;                       // element nesting of one XML part
    // Nodes of all parts parsed as XML trees from one package: elements, comments, processing instructions and
    // the rest the parser keeps. Every node costs about a hundred bytes, so a part of tiny empty elements inside
    // the size limits would take gigabytes; ten million is about twenty times what a large real document holds.
    qint64 maxXmlElements = 10'000'000;
};

// What a file has spent of its PackageLimits so far, shared by its package and every package embedded in it.
struct PackageBudget
{
    qint64 inflated = 0;
    qint64 entries = 0;
    qint64 xmlNodes = 0;
};

} // namespace verindo
