// Restoring a pasted answer in the restore tab's text page, on generated Japanese answers of several sizes.
//
//   bench_ui_restore [--kilobytes N ...]    (default: 100 and 1000)
//
// For each size: the answer is the generated text masked with all four value options and 1,000 free words; its key
// file lacks every tenth token, so the restore leaves red tokens. Timed, best of three
// (no warm-up: the first restore fills an empty output pane, as the user's does):
// (a) the input pane's token tags and map, redrawn from its text (what runs ~120 ms after every edit)
// (b) "復号実行 →": key file read, restore, output text, red tags and status
// (c) the output map, drawn from the red tags
#include "documents/key_manager.h"
#include "engine/engine.h"
#include "support/bench_dialogs.h"
#include "support/measurement.h"
#include "support/text_generator.h"
#include "ui/dialogs.h"
#include "ui/restore_key_bar.h"
#include "ui/restore_text_page.h"
#include "ui/text_pane.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

constexpr int timedRuns = 3;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<qsizetype> sizes;
    const QStringList arguments = app.arguments();
    for (qsizetype i = arguments.indexOf(u"--kilobytes"_s) + 1; i > 0 && i < arguments.size(); ++i)
        sizes << arguments[i].toLongLong();
    if (sizes.isEmpty())
        sizes = {100, 1000};

    for (const qsizetype kilobytes : sizes) {
        const bench::GeneratedText generated = bench::generateJapaneseText(kilobytes * 1000);
        MaskingEngine engine;
        const QString answer = engine.mask_text(generated.text, {true, true, true, true},
                                                bench::freeWordsFor(generated, 1000));
        Mapping kept;
        int index = 0;
        for (const auto &[value, token] : engine.get_mapping()) {
            if (index++ % 10 != 0)
                kept.insert(value, token);
        }
        QTemporaryDir keys;
        KeyManager key_mgr(keys.path());
        key_mgr.save_key(kept, u"bench"_s);

        bench::BenchDialogs dialogs;
        RestoreKeyBar bar(key_mgr, dialogs);
        bar.refresh_keys();
        RestoreTextPage page(engine, key_mgr, dialogs, bar);
        page.resize(1000, 600);
        page.show();
        page.dec_input()->setPlainText(answer);

        const double inputMap = bench::timeRuns([&] { page.draw_dec_in_map(); }, timedRuns, bench::WarmUp::No).bestMs;
        const double restore = bench::timeRuns([&] { page.do_dec_text(); }, timedRuns, bench::WarmUp::No).bestMs;
        const double outputMap = bench::timeRuns([&] { page.draw_dec_out_map(); }, timedRuns, bench::WarmUp::No).bestMs;
        std::printf("answer %lld KB UTF-8 (%lld lines, %lld tokens, %lld red ranges)\n", qlonglong(kilobytes),
                    qlonglong(answer.count(u'\n') + 1), qlonglong(page.dec_token_ranges().size()),
                    qlonglong(page.missed_ranges().size()));
        std::printf("  (a) input tags and map   %9.1f ms\n", inputMap);
        std::printf("  (b) restore              %9.1f ms   status: %s\n", restore,
                    qPrintable(page.dec_status()->text()));
        std::printf("  (c) output map           %9.1f ms\n", outputMap);
    }
    return 0;
}
