// Masked and restored copies of large generated documents, next to read_file of the same file.
//
//   bench_file_masker [work-folder [label]]   generates the inputs (kept when a folder is given) and prints one
//                                             line per document and mapping size; with a label, only for the
//                                             documents whose label holds it (e.g. "Presentation")
//
// The mapping holds the document's own values (the engine's patterns and the names it detects) padded with
// values that never occur, so that its size can grow while the occurrences stay the same: the cost of a copy
// should follow the document and its occurrences, not values x text units. The dense rows ("all") map every value
// the engine finds, a value in most rows. Peak memory is what one mask_file adds to the process at its height
// (Linux), beside the document's inflated XML. Presentations (a title, a text box and a table on every slide, every
// value mapped) are also copied with maskCopy, as the window saves them, and their peak is that of maskCopy, once as
// the first copy of the process and once after a copy of a 3-slide presentation.
#include "documents/file_decryptor.h"
#include "documents/file_io.h"
#include "documents/file_masker.h"
#include "documents/readers.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "support/measurement.h"
#include "support/work_folder.h"

#include "support/document_generators.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

constexpr int timedRuns = 5;

// A mapping size that stands for every value the engine finds in the document, however many.
constexpr int allValues = 0;

// Up to size of the document's own values (those the engine masks, in its order), then values of the same shape
// that never occur, up to size entries; allValues gives every own value and nothing else.
Mapping mappingFor(const QString &text, int size, qsizetype *own)
{
    MaskingEngine engine;
    engine.mask_text(text, MaskingOptions{true, true, true, true}, detect_names(text) + detect_companies(text));
    Mapping mapping;
    for (const auto &[value, token] : engine.get_mapping()) {
        if (size != allValues && mapping.size() == size)
            break;
        mapping.insert(value, token);
    }
    *own = mapping.size();
    for (int i = 0; mapping.size() < size; ++i)
        mapping.insert(u"架空商事%1"_s.arg(i, 5, 10, QLatin1Char('0')), u"≪仮X-9%1≫"_s.arg(i, 5, 10, QLatin1Char('0')));
    return mapping;
}

// copy: also times maskCopy (the copy with its listing of what it still holds, as the window saves it), whose
// peak is then the one shown: after one copy of warmUp, a small document of the same kind, so that what the first
// copy of a session takes once (the program's code for copying, loaded from disk, and the threads it starts) does
// not count, only what the copy holds; the peak of the first copy is shown beside it.
void measure(const QString &label, const QString &path, const std::vector<int> &sizes, const bench::WorkFolder &folder,
             bool copy, const QString &warmUp)
{
    QString text = read_file(path);
    const QString masked = folder.filePath(u"masked-"_s + QFileInfo(path).fileName());
    const QString restored = folder.filePath(u"restored-"_s + QFileInfo(path).fileName());
    const double xmlMb = double(bench::inflatedXmlSize(path)) / (1 << 20);
    for (const int size : sizes) {
        qsizetype own = 0;
        const Mapping mapping = mappingFor(text, size, &own);
        qint64 replaced = 0;
        const auto peakOf = [&] {
            bench::releaseFreedMemory();
            const qint64 before = bench::residentKb();
            const bool shown = bench::resetPeakMemory();
            if (copy)
                maskCopy(path, masked, mapping);
            else
                mask_file(path, masked, mapping);
            return shown ? double(bench::peakMemoryKb() - before) / 1024 : -1;
        };
        const double firstPeakMb = copy ? peakOf() : -1;
        if (copy)
            maskCopy(warmUp, folder.filePath(u"warm-up-copy"_s + pathSuffix(warmUp)), mapping);
        const double peakMb = peakOf();
        const bool peakShown = peakMb >= 0;
        qint64 restoredCount = 0;
        // Reading, masking and restoring take turns, so that a stretch in which the machine runs slower (a
        // virtual machine's neighbours) weighs on all three alike; each keeps its best.
        double readMs = 0;
        double maskMs = 0;
        double copyMs = 0;
        double restoreMs = 0;
        for (int round = 0; round < timedRuns; ++round) {
            const auto best = [round](double &ms, const std::function<void()> &work) {
                ms = round == 0 ? bench::timeRuns(work, 1).bestMs
                                : std::min(ms, bench::timeRuns(work, 1, bench::WarmUp::No).bestMs);
            };
            best(readMs, [&] { text = read_file(path); });
            best(maskMs, [&] { replaced = mask_file(path, masked, mapping); });
            if (copy)
                best(copyMs, [&] { maskCopy(path, masked, mapping); });
            best(restoreMs, [&] { restoredCount = decrypt_file(masked, restored, mapping); });
        }
        const QString values = size == allValues ? u"all"_s : QString::number(size);
        QString peak = peakShown ? u"%1 MB (%2 x)"_s.arg(peakMb, 0, 'f', 1).arg(peakMb / xmlMb, 0, 'f', 1) : u"n/a"_s;
        if (copy && peakShown)
            peak += u", first copy %1 MB (%2 x)"_s.arg(firstPeakMb, 0, 'f', 1).arg(firstPeakMb / xmlMb, 0, 'f', 1);
        const QString copied =
            copy ? u" | maskCopy %1 ms (%2 x)"_s.arg(copyMs, 7, 'f', 1).arg(copyMs / readMs, 4, 'f', 2) : QString();
        std::printf("%-24s %5s values (%6lld its own) | read_file %7.1f ms | mask_file %7.1f ms (%4.2f x)%s | "
                    "decrypt_file %7.1f ms (%4.2f x) | %7lld replaced, %7lld restored | XML %6.1f MB, %s peak %s\n",
                    qPrintable(label), qPrintable(values), static_cast<long long>(own), readMs, maskMs,
                    maskMs / readMs, qPrintable(copied), restoreMs, restoreMs / readMs,
                    static_cast<long long>(replaced), static_cast<long long>(restoredCount), xmlMb,
                    copy ? "maskCopy" : "copy", qPrintable(peak));
        std::fflush(stdout);
    }
}

// One document of the benchmark and the mapping sizes it is measured with.
struct Case
{
    QString label;
    std::function<QString(const bench::WorkFolder &)> input;
    std::vector<int> sizes;
    bool copy = false; // maskCopy timed too
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bench::WorkFolder folder(app.arguments());
    try {
        const std::vector<Case> cases = {
            {u"Word 20k para + 5k cells"_s, [](const auto &f) { return f.wordDocument(); },
             {1000, 10000, allValues}},
            {u"Workbook 200k cells"_s, [](const auto &f) { return f.workbook(bench::workbookCells); }, {1000, 10000}},
            {u"Workbook 20k dense"_s, [](const auto &f) { return f.workbook(20000, true); }, {allValues}},
            {u"Workbook 200k dense"_s, [](const auto &f) { return f.workbook(bench::workbookCells, true); },
             {allValues}},
            {u"Workbook 1M dense"_s, [](const auto &f) { return f.workbook(1000000, true); }, {allValues}},
            {u"Presentation 30 slides"_s, [](const auto &f) { return f.presentation(30); }, {allValues}, true},
            {u"Presentation 300 slides"_s, [](const auto &f) { return f.presentation(300); }, {allValues}, true},
            {u"Presentation 3000 slides"_s, [](const auto &f) { return f.presentation(3000); }, {allValues}, true},
        };
        const QString only = app.arguments().value(2);
        for (const Case &c : cases) {
            if (!c.label.contains(only))
                continue;
            const QString path = c.input(folder);
            if (path.isEmpty())
                return 1;
            measure(c.label, path, c.sizes, folder, c.copy, c.copy ? folder.presentation(3) : QString());
        }
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
