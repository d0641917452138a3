// Masked and restored copies of large generated documents, next to read_file of the same file.
//
//   bench_file_masker [work-folder]   generates the inputs (kept when a folder is given) and prints one line per
//                                     document and mapping size
//
// The mapping holds the document's own values (the engine's patterns and the names it detects) padded with
// values that never occur, so that its size can grow while the occurrences stay the same: the cost of a copy
// should follow the document and its occurrences, not values x text units.
#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/readers.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "support/document_generators.h"
#include "support/workbook_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace verindo;

namespace {

constexpr int timedRuns = 3;

// The best of timedRuns runs after one that warms the caches, in ms.
double bestTime(const std::function<void()> &run)
{
    double best = -1;
    for (int i = 0; i <= timedRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (i > 0 && (best < 0 || elapsed < best))
            best = elapsed;
    }
    return best;
}

// Up to size of the document's own values (those the engine masks, in its order), then values of the same shape
// that never occur, up to size entries.
Mapping mappingFor(const QString &text, int size, qsizetype *own)
{
    MaskingEngine engine;
    engine.mask_text(text, MaskingOptions{true, true, true, true}, detect_names(text) + detect_companies(text));
    Mapping mapping;
    for (const auto &[value, token] : engine.get_mapping()) {
        if (mapping.size() == size)
            break;
        mapping.insert(value, token);
    }
    *own = mapping.size();
    for (int i = 0; mapping.size() < size; ++i)
        mapping.insert(u"架空商事%1"_qs.arg(i, 5, 10, QLatin1Char('0')), u"≪仮X-9%1≫"_qs.arg(i, 5, 10, QLatin1Char('0')));
    return mapping;
}

void measure(const QString &label, const QString &path, const QString &folder)
{
    QString text;
    const double readMs = bestTime([&] { text = read_file(path); });
    const QString masked = QDir(folder).filePath(u"masked-"_qs + QFileInfo(path).fileName());
    const QString restored = QDir(folder).filePath(u"restored-"_qs + QFileInfo(path).fileName());
    for (const int size : {1000, 10000}) {
        qsizetype own = 0;
        const Mapping mapping = mappingFor(text, size, &own);
        qint64 replaced = 0;
        const double maskMs = bestTime([&] { replaced = mask_file(path, masked, mapping); });
        qint64 restoredCount = 0;
        const double restoreMs = bestTime([&] { restoredCount = decrypt_file(masked, restored, mapping); });
        std::printf("%-26s %5d values (%4lld its own) | read_file %7.1f ms | mask_file %7.1f ms (%4.2f x) | "
                    "decrypt_file %7.1f ms (%4.2f x) | %lld replaced, %lld restored\n",
                    qPrintable(label), size, static_cast<long long>(own), readMs, maskMs,
                    maskMs / readMs, restoreMs, restoreMs / readMs, static_cast<long long>(replaced),
                    static_cast<long long>(restoredCount));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTemporaryDir temporary;
    const QString folder = arguments.size() > 1 ? arguments[1] : temporary.path();
    QDir().mkpath(folder);

    try {
        const QString word = QDir(folder).filePath(u"bench_word.docx"_qs);
        if (!QFileInfo::exists(word) && !bench::writeWordDocument(word, 20000, 5000)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(word));
            return 1;
        }
        measure(u"Word 20k para + 5k cells"_qs, word, folder);
        const QString book = QDir(folder).filePath(u"bench_book.xlsx"_qs);
        if (!QFileInfo::exists(book) && !bench::writeWorkbook(book, 200000)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(book));
            return 1;
        }
        measure(u"Workbook 200k cells"_qs, book, folder);
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
