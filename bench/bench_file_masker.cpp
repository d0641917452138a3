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
#include "support/measurement.h"
#include "support/work_folder.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

constexpr int timedRuns = 3;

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
        mapping.insert(u"架空商事%1"_s.arg(i, 5, 10, QLatin1Char('0')), u"≪仮X-9%1≫"_s.arg(i, 5, 10, QLatin1Char('0')));
    return mapping;
}

void measure(const QString &label, const QString &path, const bench::WorkFolder &folder)
{
    QString text;
    const double readMs = bench::timeRuns([&] { text = read_file(path); }, timedRuns).bestMs;
    const QString masked = folder.filePath(u"masked-"_s + QFileInfo(path).fileName());
    const QString restored = folder.filePath(u"restored-"_s + QFileInfo(path).fileName());
    for (const int size : {1000, 10000}) {
        qsizetype own = 0;
        const Mapping mapping = mappingFor(text, size, &own);
        qint64 replaced = 0;
        const double maskMs = bench::timeRuns([&] { replaced = mask_file(path, masked, mapping); }, timedRuns).bestMs;
        qint64 restoredCount = 0;
        const double restoreMs =
            bench::timeRuns([&] { restoredCount = decrypt_file(masked, restored, mapping); }, timedRuns).bestMs;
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
    const bench::WorkFolder folder(app.arguments());
    try {
        const QString word = folder.wordDocument();
        if (word.isEmpty())
            return 1;
        measure(u"Word 20k para + 5k cells"_s, word, folder);
        const QString book = folder.workbook();
        if (book.isEmpty())
            return 1;
        measure(u"Workbook 200k cells"_s, book, folder);
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
