// Masking, restoring and name detection on a generated ~10 MB Japanese text, next to their floors.
//
//   bench_engine [--megabytes N] [--full-reference]
//
// (a) scanning the text with the four value patterns alone
// (b) mask_text with all four options and 10,000 (and 1,000) free words
// (c) the straightforward per-value whole-text replace of the same values, kept here as the reference; by default
//     it runs on an even sample of the values and is scaled up, --full-reference runs it on all of them
// (d) decrypt_text of (b)'s result with its mapping
// and the peak memory of (b), then detect_names and detect_companies next to scanning with their patterns alone.
#include "engine/engine.h"
#include "engine/text_rules.h"
#include "support/measurement.h"
#include "support/text_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace verindo;

namespace {

constexpr int timedRuns = 3;

// Best of timedRuns, in milliseconds.
double bestMs(const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < timedRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

qint64 currentMemoryKb()
{
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Linux lets a process start its high-water mark anew from the current size, so the peak of one call shows.
void resetPeakMemory()
{
    QFile clear(u"/proc/self/clear_refs"_qs);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qsizetype scanAll(const QString &text, const std::vector<const QRegularExpression *> &patterns, int group)
{
    qsizetype found = 0;
    for (const QRegularExpression *pattern : patterns) {
        for (auto it = pattern->globalMatch(text); it.hasNext();)
            found += it.next().capturedLength(group) > 0;
    }
    return found;
}

// The values of a masking run in processing order, collected as mask_text collects them.
std::vector<QString> collectInOrder(const QString &text, const QStringList &freeWords)
{
    std::vector<QString> values;
    QSet<QString> seen;
    auto add = [&](const QString &value) {
        if (!value.isEmpty() && !seen.contains(value)) {
            seen.insert(value);
            values.push_back(value);
        }
    };
    for (const QString &word : freeWords)
        add(stripText(word));
    for (const QRegularExpression *pattern : {&MONEY(), &PHONE(), &EMAIL(), &ADDRESS()}) {
        for (auto it = pattern->globalMatch(text); it.hasNext();)
            add(it.next().captured(0));
    }
    std::stable_sort(values.begin(), values.end(),
                     [](const QString &a, const QString &b) { return codePointLength(a) > codePointLength(b); });
    return values;
}

// The reference: each value replaced in turn over the whole text, as a plain loop of QString::replace does it.
QString replaceOneByOne(QString text, const std::vector<QString> &values, const Mapping &mapping, size_t stride)
{
    for (size_t i = 0; i < values.size(); i += stride)
        text.replace(values[i], mapping.value(values[i]));
    return text;
}

void printTarget(const char *what, bool met)
{
    std::printf("  target %-44s %s\n", what, met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool fullReference = arguments.contains(u"--full-reference"_qs);
    const qsizetype megabytes = arguments.indexOf(u"--megabytes"_qs) > 0
        ? arguments.value(arguments.indexOf(u"--megabytes"_qs) + 1).toLongLong()
        : 10;

    QElapsedTimer generation;
    generation.start();
    const bench::GeneratedText generated = bench::generateJapaneseText(megabytes * 1'000'000);
    const QString &text = generated.text;
    const QStringList words10k = bench::freeWordsFor(generated, 10'000);
    const QStringList words1k = bench::freeWordsFor(generated, 1'000);
    const double textMb16 = double(text.size()) * 2 / 1e6;
    std::printf("text: %.1f MB UTF-8, %.1f MB UTF-16 (%lld code units), generated in %.0f ms; "
                "%lld present and %lld absent words\n",
                double(text.toUtf8().size()) / 1e6, textMb16, static_cast<long long>(text.size()),
                double(generation.nsecsElapsed()) / 1e6, static_cast<long long>(generated.presentWords.size()),
                static_cast<long long>(generated.absentWords.size()));

    // Build every pattern before timing.
    detect_names(u"山田さん"_qs);
    detect_companies(u"株式会社テスト"_qs);
    MaskingEngine().mask_text(u"¥1"_qs, {true, true, true, true}, {});

    const MaskingOptions all{true, true, true, true};
    qsizetype patternMatches = 0;
    const double scanMs = bestMs([&] { patternMatches = scanAll(text, {&MONEY(), &PHONE(), &EMAIL(), &ADDRESS()}, 0); });
    std::printf("(a) scan with the four value patterns:      %8.1f ms  (%lld matches)\n", scanMs,
                static_cast<long long>(patternMatches));

    MaskingEngine engine;
    QString masked;
    const double mask1kMs = bestMs([&] { masked = engine.mask_text(text, all, words1k); });
    std::printf("(b) mask_text, all options, 1,000 words:    %8.1f ms  (%lld values)\n", mask1kMs,
                static_cast<long long>(engine.get_mapping().size()));
    masked.clear();
    const double maskMs = bestMs([&] { masked = engine.mask_text(text, all, words10k); });
    const Mapping mapping = engine.get_mapping();
    std::printf("(b) mask_text, all options, 10,000 words:   %8.1f ms  (%lld values)\n", maskMs,
                static_cast<long long>(mapping.size()));

    masked.clear();
    const qint64 before = currentMemoryKb();
    resetPeakMemory();
    masked = engine.mask_text(text, all, words10k);
    const qint64 peak = bench::peakMemoryKb();
    if (peak >= 0) {
        std::printf("    peak memory during (b):                %8.1f MB  (%.1f x the text in UTF-16; %.1f MB above "
                    "the %.1f MB before it)\n",
                    double(peak) / 1e3, double(peak) / 1e3 / textMb16, double(peak - before) / 1e3,
                    double(before) / 1e3);
    } else {
        std::printf("    peak memory during (b): not available on this system\n");
    }

    const std::vector<QString> values = collectInOrder(text, words10k);
    const size_t stride = fullReference ? 1 : std::max<size_t>(1, values.size() / 300);
    QElapsedTimer reference;
    reference.start();
    const QString referenceResult = replaceOneByOne(text, values, mapping, stride);
    const double referenceMs = double(reference.nsecsElapsed()) / 1e6 * double(stride);
    std::printf("(c) per-value replace, same values:         %8.1f ms  (%s)\n", referenceMs,
                fullReference ? (referenceResult == masked ? "all values; same result as (b)"
                                                           : "all values; result differs from (b)")
                              : qPrintable(u"%1 of %2 values timed and scaled up"_qs.arg(
                                  QString::number((values.size() + stride - 1) / stride),
                                  QString::number(values.size()))));

    std::pair<QString, QStringList> restored;
    const double decryptMs = bestMs([&] { restored = engine.decrypt_text(masked, mapping); });
    std::printf("(d) decrypt_text of (b):                    %8.1f ms  (%s, %lld left)\n", decryptMs,
                restored.first == text ? "original restored" : "NOT THE ORIGINAL",
                static_cast<long long>(restored.second.size()));
    restored = {};

    printTarget("(b) <= 2 x (a)", maskMs <= 2 * scanMs);
    printTarget("(b) at least 100 x faster than (c)", referenceMs >= 100 * maskMs);
    printTarget("(d) <= (a)", decryptMs <= scanMs);
    if (peak >= 0)
        printTarget("peak memory <= 8 x the text in UTF-16", double(peak) / 1e3 <= 8 * textMb16);

    qsizetype nameMatches = 0;
    qsizetype companyMatches = 0;
    const double nameScanMs
        = bestMs([&] { nameMatches = scanAll(text, {&NAME_HONORIFIC(), &NAME_ROLE(), &NAME_LABEL()}, 1); });
    const double companyScanMs = bestMs([&] { companyMatches = scanAll(text, {&COMPANY_PRE(), &COMPANY_SUF()}, 0); });
    qsizetype names = 0;
    qsizetype companies = 0;
    const double namesMs = bestMs([&] { names = detect_names(text).size(); });
    const double companiesMs = bestMs([&] { companies = detect_companies(text).size(); });
    std::printf("scan with the three name patterns:          %8.1f ms  (%lld matches)\n", nameScanMs,
                static_cast<long long>(nameMatches));
    std::printf("detect_names:                               %8.1f ms  (%lld names)\n", namesMs,
                static_cast<long long>(names));
    std::printf("scan with the two company patterns:         %8.1f ms  (%lld matches)\n", companyScanMs,
                static_cast<long long>(companyMatches));
    std::printf("detect_companies:                           %8.1f ms  (%lld companies)\n", companiesMs,
                static_cast<long long>(companies));
    printTarget("detection <= 2 x scanning with its patterns",
                namesMs + companiesMs <= 2 * (nameScanMs + companyScanMs));
    return 0;
}
