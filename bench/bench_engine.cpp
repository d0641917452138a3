// Masking, restoring and name detection on a generated ~10 MB Japanese text, next to their floors.
//
//   bench_engine [--megabytes N] [--full-reference]
//   bench_engine --restore-scaling
//
// (a) scanning the text with the four value patterns alone (every match and its text), and beside it the same with
//     addresses found by findAddresses, as mask_text finds them
// (b) mask_text with all four options and 10,000 (and 1,000) free words
// (c) the straightforward per-value whole-text replace of the same values, kept here as the reference; by default
//     it runs on an even sample of the values and is scaled up, --full-reference runs it on all of them
// (d) decrypt_text of (b)'s result with its mapping
// and the peak memory of (b) in a fresh process (bench_engine --memory, Linux); (a) and (b) again on a text whose
// phone numbers, e-mail and postal addresses are all distinct; then detect_names and detect_companies next to
// scanning with their patterns alone. (a), (b) and (d) take turns, best of five each, so
// that a busy machine slows them alike.
// --restore-scaling: decrypt_text of texts of 1, 10 and 50 MB, each masked as the window masks it (every value
// switch, the person and company names detected), and of the 10 MB masked text five times over with its own key;
// the cost per megabyte should stay flat.
#include "engine/engine.h"
#include "engine/text_rules.h"
#include "support/measurement.h"
#include "support/text_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

constexpr int rounds = 5;

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The least of three timed runs of work, each after an untimed run of before (when given).
double bestMs(const std::function<void()> &work, const std::function<void()> &before = {})
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        if (before)
            before();
        best = std::min(best, elapsedMs(work));
    }
    return best;
}

qint64 residentKb()
{
    QFile status(u"/proc/self/status"_s);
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
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

const MaskingOptions allOptions{true, true, true, true};

// Every match of the patterns with its text, as any user of a scan takes it.
qsizetype scanAll(const QString &text, const std::vector<const QRegularExpression *> &patterns, int group)
{
    qsizetype found = 0;
    for (const QRegularExpression *pattern : patterns) {
        for (auto it = pattern->globalMatch(text); it.hasNext();)
            found += !it.next().captured(group).isEmpty();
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

// The child process of the memory figure: prints "<KB before the text> <KB at the peak of mask_text>".
int measureMemory(qsizetype megabytes)
{
    const qint64 idle = residentKb();
    const bench::GeneratedText generated = bench::generateJapaneseText(megabytes * 1'000'000);
    const QStringList words = bench::freeWordsFor(generated, 10'000);
    MaskingEngine engine;
    resetPeakMemory();
    const QString masked = engine.mask_text(generated.text, allOptions, words);
    std::printf("%lld %lld\n", static_cast<long long>(idle), static_cast<long long>(bench::peakMemoryKb()));
    return masked.isEmpty() ? 1 : 0;
}

void printTarget(const char *what, bool met)
{
    std::printf("  target %-46s %s\n", what, met ? "met" : "MISSED");
}

// decrypt_text as the restored text grows; see --restore-scaling.
int measureRestoreScaling()
{
    double perMb10 = 0;
    double perMb50 = 0;
    for (const int mb : {1, 10, 50}) {
        const bench::GeneratedText generated = bench::generateJapaneseText(qsizetype(mb) * 1'000'000);
        QStringList words = detect_names(generated.text) + detect_companies(generated.text);
        words.removeDuplicates();
        MaskingEngine engine;
        const QString masked = engine.mask_text(generated.text, allOptions, words);
        const Mapping mapping = engine.get_mapping();
        std::pair<QString, QStringList> restored;
        // Each run starts with the freed memory given back, as a first restore does: otherwise a 10 MB result
        // lands in memory the last run left mapped while a 50 MB one always takes fresh pages.
        const auto freeMemory = [&] {
            restored = {};
            bench::releaseFreedMemory();
        };
        const double ms = bestMs([&] { restored = engine.decrypt_text(masked, mapping); }, freeMemory);
        std::printf("decrypt_text, %2d MB (%7lld tokens in the key): %8.1f ms, %5.2f ms per MB (%s)\n", mb,
                    static_cast<long long>(mapping.size()), ms, ms / mb,
                    restored.first == generated.text ? "original restored" : "NOT THE ORIGINAL");
        if (mb == 10) {
            perMb10 = ms / mb;
            const QString fiveTimes = masked.repeated(5);
            const double fiveMs = bestMs([&] { restored = engine.decrypt_text(fiveTimes, mapping); }, freeMemory);
            std::printf("decrypt_text, 10 MB five times over, its key:  %8.1f ms, %5.2f ms per MB\n", fiveMs,
                        fiveMs / 50);
            printTarget("the same key over 5 x the text costs <= 1.25 x per MB", fiveMs / 50 <= 1.25 * ms / mb);
        }
        if (mb == 50)
            perMb50 = ms / mb;
    }
    printTarget("50 MB costs <= 1.25 x per MB what 10 MB costs", perMb50 <= 1.25 * perMb10);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool fullReference = arguments.contains(u"--full-reference"_s);
    const qsizetype megabytes = arguments.indexOf(u"--megabytes"_s) > 0
        ? arguments.value(arguments.indexOf(u"--megabytes"_s) + 1).toLongLong()
        : 10;
    if (arguments.contains(u"--memory"_s))
        return measureMemory(megabytes);
    if (arguments.contains(u"--restore-scaling"_s))
        return measureRestoreScaling();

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
    detect_names(u"山田さん"_s);
    detect_companies(u"株式会社テスト"_s);
    MaskingEngine().mask_text(u"¥1"_s, allOptions, {});

    MaskingEngine engine;
    qsizetype patternMatches = 0;
    QString masked;
    Mapping mapping;
    std::pair<QString, QStringList> restored;
    double scanMs = 1e300, maskMs = 1e300, decryptMs = 1e300;
    for (int round = 0; round < rounds; ++round) {
        scanMs = std::min(scanMs, elapsedMs([&] {
            patternMatches = scanAll(text, {&MONEY(), &PHONE(), &EMAIL(), &ADDRESS()}, 0);
        }));
        masked.clear();
        maskMs = std::min(maskMs, elapsedMs([&] { masked = engine.mask_text(text, allOptions, words10k); }));
        mapping = engine.get_mapping();
        restored = {};
        decryptMs = std::min(decryptMs, elapsedMs([&] { restored = engine.decrypt_text(masked, mapping); }));
    }
    qsizetype searchedMatches = 0;
    const double searchMs = bestMs([&] {
        searchedMatches = scanAll(text, {&MONEY(), &PHONE(), &EMAIL()}, 0) + qsizetype(findAddresses(text).size());
    });
    MaskingEngine other;
    const double mask1kMs = bestMs([&] { other.mask_text(text, allOptions, words1k); });
    std::printf("(a) scan with the four value patterns:        %9.1f ms  (%lld matches)\n", scanMs,
                static_cast<long long>(patternMatches));
    std::printf("    the same, addresses by findAddresses:     %9.1f ms  (%lld matches)\n", searchMs,
                static_cast<long long>(searchedMatches));
    std::printf("(b) mask_text, all options, 1,000 words:      %9.1f ms  (%lld values)\n", mask1kMs,
                static_cast<long long>(other.get_mapping().size()));
    std::printf("(b) mask_text, all options, 10,000 words:     %9.1f ms  (%lld values)\n", maskMs,
                static_cast<long long>(mapping.size()));

    const std::vector<QString> values = collectInOrder(text, words10k);
    const size_t stride = fullReference ? 1 : std::max<size_t>(1, values.size() / 300);
    QString referenceResult;
    const double referenceMs
        = elapsedMs([&] { referenceResult = replaceOneByOne(text, values, mapping, stride); }) * double(stride);
    const QString referenceNote = fullReference
        ? (referenceResult == masked ? u"all values; same result as (b)"_s : u"all values; result differs from (b)"_s)
        : u"%1 of %2 values timed and scaled up"_s.arg(QString::number((values.size() + stride - 1) / stride),
                                                       QString::number(values.size()));
    std::printf("(c) per-value replace of the same values:     %9.1f ms  (%s)\n", referenceMs,
                qPrintable(referenceNote));
    std::printf("(d) decrypt_text of (b):                      %9.1f ms  (%s, %lld left)\n", decryptMs,
                restored.first == text ? "original restored" : "NOT THE ORIGINAL",
                static_cast<long long>(restored.second.size()));

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {u"--memory"_s, u"--megabytes"_s, QString::number(megabytes)});
    child.waitForFinished(600000);
    const QList<QByteArray> memory = child.readAllStandardOutput().trimmed().split(' ');
    const qint64 idleKb = memory.value(0).toLongLong();
    const qint64 peakKb = memory.value(1).toLongLong();
    const double usedMb = double(peakKb - idleKb) / 1e3;
    if (memory.size() == 2 && idleKb > 0) {
        std::printf("    peak memory of (b) in a fresh process:    %9.1f MB  (%.1f MB above the %.1f MB before the "
                    "text existed: %.1f x the text in UTF-16, text and free words included)\n",
                    double(peakKb) / 1e3, usedMb, double(idleKb) / 1e3, usedMb / textMb16);
    } else {
        std::printf("    peak memory of (b): not available on this system\n");
    }

    printTarget("(b) <= 2 x (a)", maskMs <= 2 * scanMs);
    printTarget("(b) at least 100 x faster than (c)", referenceMs >= 100 * maskMs);
    printTarget("(d) <= (a)", decryptMs <= scanMs);
    if (memory.size() == 2 && idleKb > 0)
        printTarget("peak memory <= 8 x the text in UTF-16", usedMb <= 8 * textMb16);

    {
        // The harder case: every phone number, e-mail and postal address a value of its own.
        const bench::GeneratedText distinct
            = bench::generateJapaneseText(megabytes * 1'000'000, 1, bench::Contacts::AllDistinct);
        double distinctScanMs = 1e300, distinctMaskMs = 1e300;
        MaskingEngine stressed;
        for (int round = 0; round < rounds; ++round) {
            distinctScanMs = std::min(distinctScanMs, elapsedMs([&] {
                scanAll(distinct.text, {&MONEY(), &PHONE(), &EMAIL(), &ADDRESS()}, 0);
            }));
            distinctMaskMs = std::min(distinctMaskMs, elapsedMs([&] {
                stressed.mask_text(distinct.text, allOptions, bench::freeWordsFor(distinct, 10'000));
            }));
        }
        std::printf("every contact distinct: (a) %.1f ms, (b) with 10,000 words %.1f ms (%lld values), %.2f x (a)\n",
                    distinctScanMs, distinctMaskMs, static_cast<long long>(stressed.get_mapping().size()),
                    distinctMaskMs / distinctScanMs);
    }

    qsizetype nameMatches = 0, companyMatches = 0, names = 0, companies = 0;
    double nameScanMs = 1e300, companyScanMs = 1e300, namesMs = 1e300, companiesMs = 1e300;
    for (int round = 0; round < rounds; ++round) {
        nameScanMs = std::min(nameScanMs, elapsedMs([&] {
            nameMatches = scanAll(text, {&NAME_HONORIFIC(), &NAME_ROLE(), &NAME_LABEL()}, 1);
        }));
        namesMs = std::min(namesMs, elapsedMs([&] { names = detect_names(text).size(); }));
        companyScanMs = std::min(companyScanMs, elapsedMs([&] {
            companyMatches = scanAll(text, {&COMPANY_PRE(), &COMPANY_SUF()}, 0);
        }));
        companiesMs = std::min(companiesMs, elapsedMs([&] { companies = detect_companies(text).size(); }));
    }
    std::printf("scan with the three name patterns:            %9.1f ms  (%lld matches)\n", nameScanMs,
                static_cast<long long>(nameMatches));
    std::printf("detect_names:                                 %9.1f ms  (%lld names)\n", namesMs,
                static_cast<long long>(names));
    std::printf("scan with the two company patterns:           %9.1f ms  (%lld matches)\n", companyScanMs,
                static_cast<long long>(companyMatches));
    std::printf("detect_companies:                             %9.1f ms  (%lld companies)\n", companiesMs,
                static_cast<long long>(companies));
    printTarget("detection <= 2 x scanning with its patterns", namesMs + companiesMs <= 2 * (nameScanMs + companyScanMs));
    return 0;
}
