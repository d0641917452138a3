// The masking preview's highlighting on a generated Japanese document, driving the real window
// offscreen.
//
//   bench_ui_highlight [--kilobytes N]    (default: 1000)
//
// The document is a text file of N KB of UTF-8 with amounts, phone numbers, e-mail and postal
// addresses, person and company names; all four value switches are on. Timed, best of five:
// (a) read_file alone
// (b) opening it with "ファイルを開く": reading, table analysis, preview text, one highlighting pass
// (c) one highlighting pass after a keystroke in a free-word entry, as opened (the value patterns):
//     spans, tags, the scroll map, and painting the preview and the map
// (d) the same once person and company detection have ticked every name the text holds
// Targets: (c) and (d) <= 50 ms; (b) <= 1.5 x (a) + (c).
#include "documents/readers.h"
#include "support/bench_dialogs.h"
#include "support/text_generator.h"
#include "ui/app.h"
#include "ui/candidate_list.h"
#include "ui/mask_tab.h"
#include "ui/scroll_map.h"
#include "ui/text_pane.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

constexpr int timedRuns = 5;

double bestMs(const std::function<void()> &prepare, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < timedRuns; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    applyTheme(app);
    qsizetype kilobytes = 1000;
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(u"--kilobytes"_s);
    if (at >= 0 && at + 1 < arguments.size())
        kilobytes = arguments[at + 1].toLongLong();

    QTemporaryDir dir;
    const QString path = dir.filePath(u"document.txt"_s);
    const bench::GeneratedText generated = bench::generateJapaneseText(kilobytes * 1000);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(generated.text.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    auto dialogs = std::make_unique<bench::BenchDialogs>();
    dialogs->openPath = path;
    App window(app_files(dir.path()), std::move(dialogs));
    window.resize(1100, 720);
    window.show();
    MaskTab *tab = window.mask_tab();
    for (QCheckBox *box : {tab->opt_money(), tab->opt_phone(), tab->opt_email(), tab->opt_address()})
        box->setChecked(true);
    app.processEvents();

    const double read = bestMs([] {}, [&] { read_file(path); });
    const double open = bestMs([&] { app.processEvents(); }, [&] { tab->open_file(); });
    // The first paint of the opened document, outside the handler.
    QElapsedTimer firstPaint;
    firstPaint.start();
    tab->preview()->viewport()->repaint();
    const double paint = double(firstPaint.nsecsElapsed()) / 1e6;

    QLineEdit *entry = tab->free_rows()[0].entry;
    const QString word = bench::freeWordsFor(generated, 1).value(0);
    // One keystroke in a free-word entry: its text changes and the highlighting follows at once;
    // the map is redrawn from the new ranges and both are painted. Also gives the time of the
    // highlighting itself (spans and tags), without the map and the painting.
    auto keystroke = [&](double &spans) {
        spans = 1e300;
        return bestMs(
            [&] {
                entry->setText(word);
                app.processEvents();
            },
            [&] {
                QElapsedTimer timer;
                timer.start();
                entry->end(false);
                entry->backspace();
                spans = std::min(spans, double(timer.nsecsElapsed()) / 1e6);
                tab->draw_scroll_map();
                tab->preview()->viewport()->repaint();
                tab->scroll_map()->repaint();
            });
    };
    double openedSpans = 0;
    const double openedPass = keystroke(openedSpans);
    const qsizetype openedRanges = tab->detected_ranges().size();

    // Detection puts the distinct names and companies of the text into the lists, all ticked.
    tab->opt_name()->setChecked(true);
    tab->on_detect_name();
    tab->opt_company()->setChecked(true);
    tab->on_detect_company();
    double detectedSpans = 0;
    const double detectedPass = keystroke(detectedSpans);

    TextPane pane(20);
    pane.resize(700, 600);
    pane.show();
    const double setText = bestMs([&] { pane.clear(); app.processEvents(); }, [&] { pane.setPlainText(generated.text); });

    std::printf("document %lld KB UTF-8: %lld characters, %lld lines\n", qlonglong(kilobytes),
                qlonglong(generated.text.size()), qlonglong(generated.text.count(u'\n') + 1));
    std::printf("  (a) read_file                                %8.1f ms\n", read);
    std::printf("  (b) opening                                  %8.1f ms   (text into a pane alone %.1f ms; "
                "first paint afterwards %.1f ms)\n",
                open, setText, paint);
    std::printf("  (c) pass as opened, %6lld ranges             %8.1f ms   (spans and tags %.1f ms)\n",
                qlonglong(openedRanges), openedPass, openedSpans);
    std::printf("  (d) pass with %4lld names and %4lld companies, %6lld ranges %8.1f ms   (spans and tags %.1f ms)\n",
                qlonglong(tab->name_cands()->get_selected().size()), qlonglong(tab->co_cands()->get_selected().size()),
                qlonglong(tab->detected_ranges().size()), detectedPass, detectedSpans);
    const double allowed = 1.5 * read + openedPass;
    std::printf("  targets: (c), (d) <= 50 ms: %s;  (b) <= 1.5 x (a) + (c) = %.1f ms: %s\n",
                std::max(openedPass, detectedPass) <= 50 ? "met" : "MISSED", allowed,
                open <= allowed ? "met" : "MISSED");
    return 0;
}
