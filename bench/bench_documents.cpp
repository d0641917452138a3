// Text extraction speed and memory on generated documents (a Word document, a workbook, a
// Japanese PDF, Japanese text files with LF and with Windows CR LF line ends), next to the floors:
// `unzip -p` inflating the same package to /dev/null, `pdftotext` on the same PDF, and `cat` on
// the same text file.
//
//   bench_documents [work-folder]      generates the inputs (kept when a folder is given) and
//                                      prints one line per document
//   bench_documents --measure <path>   (used by the above) reads one file in a fresh process
#include "support/document_generators.h"
#include "support/measurement.h"
#include "support/reading_figures.h"
#include "support/text_generator.h"
#include "support/work_folder.h"

#include "documents/text_codec.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

void report(const QString &label, const QString &path, qint64 inflatedXml, const QString &floorName, double floorMs)
{
    QString error;
    const std::optional<bench::ReadingFigures> figures = bench::measureReading(path, &error);
    if (!figures) {
        std::printf("%-22s failed: %s\n", qPrintable(label), qPrintable(error));
        return;
    }
    const double budgetMb = 4.0 * double(std::max<qint64>(inflatedXml, 0) + figures->textBytes) / (1 << 20);
    std::printf("%-22s read_file %8.1f ms (median %8.1f) | %-10s %8.1f ms | ratio %5.2f | peak %7.1f MB "
                "(+%6.1f MB over start) | 4x(xml+text) %7.1f MB | file %6.1f MB\n",
                qPrintable(label), figures->bestMs, figures->medianMs, qPrintable(floorName), floorMs,
                floorMs > 0 ? figures->bestMs / floorMs : 0.0, double(figures->peakKb) / 1024,
                double(figures->peakKb - figures->startKb) / 1024, budgetMb,
                double(QFileInfo(path).size()) / (1 << 20));
}

// A generated Japanese text of about megabytes MB in UTF-8 at path, its line ends LF or CR LF; the path, or
// empty when it cannot be written.
QString textFile(const bench::WorkFolder &folder, int megabytes, bool crLf)
{
    const QString path = folder.filePath(u"bench_text_%1mb_%2.txt"_s.arg(megabytes).arg(crLf ? u"crlf"_s : u"lf"_s));
    if (QFileInfo::exists(path))
        return path;
    const QString text = bench::generateJapaneseText(qsizetype(megabytes) << 20).text;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write((crLf ? withCrLf(text) : text).toUtf8()) < 0)
        return QString();
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const std::optional<int> childExit = bench::runReadingChild(app.arguments()))
        return *childExit;
    const bench::WorkFolder folder(app.arguments());

    const QString word = folder.wordDocument();
    if (word.isEmpty())
        return 1;
    report(u"Word 20k para + 5k cells"_s, word, bench::inflatedXmlSize(word), u"unzip -p"_s,
           bench::bestCommandMs(u"unzip"_s, {u"-p"_s, word}));

    const QString workbook = folder.workbook();
    if (workbook.isEmpty())
        return 1;
    report(u"Workbook 200k cells"_s, workbook, bench::inflatedXmlSize(workbook), u"unzip -p"_s,
           bench::bestCommandMs(u"unzip"_s, {u"-p"_s, workbook}));

    // Windows files end their lines with CR LF: reading them must cost what LF files cost, at every size.
    for (const auto &[megabytes, crLf] : {std::pair{20, false}, {20, true}, {80, false}, {80, true}}) {
        const QString text = textFile(folder, megabytes, crLf);
        if (text.isEmpty())
            return 1;
        report(u"Text %1 MB %2"_s.arg(megabytes).arg(crLf ? u"CR LF"_s : u"LF"_s), text, 0, u"cat"_s,
               bench::bestCommandMs(u"cat"_s, {text}));
    }

    const QString pdf = folder.filePath(u"bench_japanese.pdf"_s);
    QString error;
    if (!QFileInfo::exists(pdf) && !bench::writeJapanesePdf(pdf, 200, &error)) {
        std::printf("PDF skipped: %s\n", qPrintable(error));
        return 0;
    }
    report(u"PDF 200 pages Japanese"_s, pdf, 0, u"pdftotext"_s,
           bench::bestCommandMs(u"pdftotext"_s, {pdf, u"-"_s}));
    return 0;
}
