// How long the real window takes to answer again after each step, under an X server.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" bench_ui_window [work folder]
//
// The program shows its main window on the xcb platform, as a user runs it, with file dialogs that
// answer at once. After each step it sends the window the window manager's ping (_NET_WM_PING),
// which Qt answers only from its event loop, and times the answer from the moment the step began:
// the handler and everything the event loop has to do before the window takes input again (layouts,
// painting). Beside each step it times the step's own work in the core, in the same process: reading,
// table analysis, detection, masking, restoring and one highlighting pass.
//
// Inputs, generated and deterministic: a Japanese text of 1 MB and one of 10 MB, a workbook of
// 200,801 cells, a presentation of 300 slides (a title, a text box and a table on each), and the
// 10 MB text masked (every value switch, person and company names) with a key file that lacks every
// tenth token. Steps: for each document, opening it with all name switches off, switching on 人名
// and then 会社名, and 仮名化実行; for the 10 MB text also unticking one company row and ticking it
// again, and for the presentation 「元の形式で保存」; in the restore tab, loading the masked text with
// 「ファイルから読み込む」 twice and 復号実行.
// Targets: every step <= 1.5 x its core work + 0.1 s; 会社名 on for the 10 MB text <= 1.5 x the
// detection + 0.1 s; ticking or unticking one row <= 0.3 s; each loading of the masked text <= 1 s;
// one highlighting pass with the 10 MB text's companies ticked <= 2 x the pass as the file opens.
// Checks (no timing): after Ctrl+End every highlight in view of the masking preview and of both
// restore panes carries its colours.
#include "documents/file_io.h"
#include "documents/file_masker.h"
#include "documents/key_manager.h"
#include "documents/readers.h"
#include "documents/table_analyzer.h"
#include "documents/text_codec.h"
#include "engine/engine.h"
#include "support/bench_dialogs.h"
#include "support/document_generators.h"
#include "support/measurement.h"
#include "support/text_generator.h"
#include "support/work_folder.h"
#include "support/workbook_generator.h"
#include "ui/app.h"
#include "ui/candidate_list.h"
#include "ui/detected_spans.h"
#include "ui/mask_tab.h"
#include "ui/restore_tab.h"
#include "ui/restore_text_page.h"
#include "ui/text_pane.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#ifdef VERINDO_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

#ifdef VERINDO_HAVE_XCB

using Clock = std::chrono::steady_clock;

// A window manager's ping over a connection of its own: the answer comes to the root window, which
// this connection watches.
class Pinger
{
public:
    Pinger()
    {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
        // The answer goes to the client that redirects the root's substructure, as a window
        // manager does; there is none under Xvfb. The requests that redirection brings are carried
        // out unchanged while a ping waits (see wait()).
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        protocols_ = atom("WM_PROTOCOLS");
        ping_ = atom("_NET_WM_PING");
        xcb_flush(connection_);
        ok_ = true;
    }
    ~Pinger()
    {
        if (connection_)
            xcb_disconnect(connection_);
    }

    bool ok() const { return ok_; }

    // Pings window and returns at once; wait() gives the seconds from now until the answer.
    void send(xcb_window_t window)
    {
        ++stamp_;
        sent_ = Clock::now();
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = stamp_;
        event.data.data32[2] = window;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(connection_);
    }

    // Blocks until the answer to the last ping; negative after timeoutSeconds without one.
    double wait(double timeoutSeconds)
    {
        const auto deadline = sent_ + std::chrono::duration<double>(timeoutSeconds);
        while (Clock::now() < deadline) {
            xcb_generic_event_t *event = xcb_poll_for_event(connection_);
            if (!event) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const auto at = Clock::now();
            bool answer = false;
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                xcb_map_window(connection_, reinterpret_cast<xcb_map_request_event_t *>(event)->window);
                xcb_flush(connection_);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                configure(*reinterpret_cast<xcb_configure_request_event_t *>(event));
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                answer = message->type == protocols_ && message->data.data32[0] == ping_
                         && message->data.data32[1] == stamp_;
            }
            free(event);
            if (answer)
                return std::chrono::duration<double>(at - sent_).count();
        }
        return -1;
    }

private:
    // Carries out a window's request to move, resize or restack itself as asked.
    void configure(const xcb_configure_request_event_t &request)
    {
        const std::pair<uint16_t, uint32_t> fields[] = {
            {XCB_CONFIG_WINDOW_X, uint32_t(request.x)},
            {XCB_CONFIG_WINDOW_Y, uint32_t(request.y)},
            {XCB_CONFIG_WINDOW_WIDTH, request.width},
            {XCB_CONFIG_WINDOW_HEIGHT, request.height},
            {XCB_CONFIG_WINDOW_BORDER_WIDTH, request.border_width},
            {XCB_CONFIG_WINDOW_SIBLING, request.sibling},
            {XCB_CONFIG_WINDOW_STACK_MODE, request.stack_mode},
        };
        std::vector<uint32_t> values;
        for (const auto &[bit, value] : fields) {
            if (request.value_mask & bit)
                values.push_back(value);
        }
        xcb_configure_window(connection_, request.window, request.value_mask, values.data());
        xcb_flush(connection_);
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t ping_ = 0;
    uint32_t stamp_ = 0;
    Clock::time_point sent_;
    bool ok_ = false;
};

// Seconds from the start of action until the window answers a ping again: the ping is sent right
// before the action runs, in a pass of the event loop, and answered once the loop is free again.
double answerAfter(Pinger &pinger, QWidget &window, const std::function<void()> &action)
{
    QEventLoop loop;
    std::atomic<double> seconds{-1};
    std::thread waiter;
    QTimer::singleShot(0, &loop, [&] {
        pinger.send(xcb_window_t(window.winId()));
        waiter = std::thread([&] {
            seconds = pinger.wait(900);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        action();
    });
    loop.exec();
    waiter.join();
    // Whatever the step left for later (deferred redraws of the maps) runs before the next one.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return seconds;
}

#endif

// The best of three runs of work, in seconds.
double coreSeconds(const std::function<void()> &work)
{
    return verindo::bench::timeRuns(work, 3, verindo::bench::WarmUp::No).bestMs / 1000;
}

struct Row
{
    QString step;
    double core = 0;
    double window = 0;
    double limit = 0;
    QString targetText;
};

// text followed by blanks up to width columns of a terminal, where CJK characters take two.
QString padded(const QString &text, int width)
{
    int columns = 0;
    for (const char32_t c : text.toUcs4())
        columns += (c >= 0x1100 && !(c >= 0xFF61 && c <= 0xFFDC)) ? 2 : 1;
    return text + QString(std::max(0, width - columns), u' ');
}

void printRows(const QList<Row> &rows)
{
    constexpr int stepWidth = 48;
    std::printf("%s %10s %15s   %s\n", qPrintable(padded(u"step"_s, stepWidth)), "core work", "window answers",
                "target");
    for (const Row &row : rows) {
        const QString step = padded(row.step, stepWidth);
        if (row.limit < 0) {
            std::printf("%s %7.0f ms\n", qPrintable(step), row.core * 1000);
            continue;
        }
        const bool met = row.window >= 0 && row.window <= row.limit;
        std::printf("%s %7.0f ms %12.0f ms   <= %.0f ms (%s): %s\n", qPrintable(step), row.core * 1000,
                    row.window * 1000, row.limit * 1000, qPrintable(row.targetText), met ? "met" : "MISSED");
    }
}

// Presses Ctrl+End in pane, lets the window settle, and tells whether every one of ranges that
// shows in the view carries an extra selection there; inView receives how many show.
bool paintedAfterCtrlEnd(QPlainTextEdit &pane, const std::function<QList<TextRange>()> &ranges, int *inView)
{
    pane.setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(&pane, &press);
    QCoreApplication::sendEvent(&pane, &release);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QWidget *viewport = pane.viewport();
    const int from = pane.cursorForPosition(QPoint(0, 0)).position();
    const int to = pane.cursorForPosition(QPoint(viewport->width(), viewport->height())).position();
    const QList<QTextEdit::ExtraSelection> painted = pane.extraSelections();
    *inView = 0;
    bool all = true;
    for (const TextRange &range : ranges()) {
        if (range.end <= from || range.start >= to)
            continue;
        ++*inView;
        all = all && std::any_of(painted.cbegin(), painted.cend(), [&](const QTextEdit::ExtraSelection &selection) {
            return selection.cursor.selectionStart() < range.end && selection.cursor.selectionEnd() > range.start;
        });
    }
    return all && *inView > 0;
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
#ifndef VERINDO_HAVE_XCB
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    std::fprintf(stderr, "bench_ui_window needs the X11 (xcb) headers; skipped\n");
    return 0;
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_ui_window needs an X server: run it under xvfb-run -a -s \"-screen 0 "
                             "1280x800x24\"\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    applyTheme(app);
    const bench::WorkFolder work(app.arguments().mid(1));

    // The inputs.
    std::fprintf(stderr, "generating the inputs...\n");
    struct Document
    {
        QString label;
        QString path;
    };
    QList<Document> documents;
    const bench::GeneratedText small = bench::generateJapaneseText(1'000'000);
    const bench::GeneratedText large = bench::generateJapaneseText(10'000'000);
    const QString smallPath = work.filePath(u"window_1mb.txt"_s);
    const QString largePath = work.filePath(u"window_10mb.txt"_s);
    const QString bookPath = work.filePath(u"window_book.xlsx"_s);
    const QString slidesPath = work.filePath(u"window_slides.pptx"_s);
    if (!writeText(smallPath, small.text) || !writeText(largePath, large.text)
        || (!QFile::exists(bookPath) && !bench::writeWorkbook(bookPath, 200801))
        || (!QFile::exists(slidesPath) && !bench::writePresentation(slidesPath, 300))) {
        std::fprintf(stderr, "cannot write the inputs into %s\n", qPrintable(work.filePath({})));
        return 1;
    }
    documents = {{u"1 MB text"_s, smallPath},
                 {u"10 MB text"_s, largePath},
                 {u"workbook, 200,801 cells"_s, bookPath},
                 {u"presentation, 300 slides"_s, slidesPath}};

    const MaskingOptions values{true, true, true, false};
    const MaskingOptions allValues{true, true, true, true};
    MaskingEngine engine;
    QStringList largeNames = detect_names(large.text) + detect_companies(large.text);
    largeNames.removeDuplicates();
    const QString masked = engine.mask_text(large.text, allValues, largeNames);
    Mapping kept;
    int index = 0;
    for (const auto &[value, token] : engine.get_mapping()) {
        if (index++ % 10 != 0)
            kept.insert(value, token);
    }
    const QString maskedPath = work.filePath(u"window_10mb_masked.txt"_s);
    const QString keyDir = work.filePath(u"window_keys"_s);
    QDir(keyDir).removeRecursively();
    KeyManager keys(keyDir);
    const QString keyPath = keys.save_key(kept, u"window"_s);
    if (!writeText(maskedPath, masked)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(maskedPath));
        return 1;
    }

    // The window, with its settings and key folder in the work folder.
    const QString appDir = work.filePath(u"window_app"_s);
    QDir(appDir).removeRecursively();
    QDir().mkpath(appDir);
    {
        QFile settings(appDir + u"/settings.json"_s);
        if (!settings.open(QIODevice::WriteOnly)
            || settings.write(QJsonDocument(QJsonObject{{u"key_dir"_s, keyDir}}).toJson()) < 0) {
            std::fprintf(stderr, "cannot write the settings\n");
            return 1;
        }
    }
    auto ownedDialogs = std::make_unique<bench::BenchDialogs>();
    bench::BenchDialogs &dialogs = *ownedDialogs;
    App window(app_files(appDir), std::move(ownedDialogs));
    window.resize(1100, 720);
    window.show();
    QElapsedTimer exposing;
    exposing.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && exposing.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    Pinger pinger;
    if (!pinger.ok()) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 1;
    }
    MaskTab *tab = window.mask_tab();
    const auto click = [](QAbstractButton *button) { return [button] { button->click(); }; };
    const auto pass = [&](const QString &text, const MaskingOptions &options, const QStringList &words) {
        return coreSeconds([&] { verindo::detected_ranges(text, options, words, {}); });
    };
    auto *maskButton = tab->findChild<QPushButton *>(u"maskButton"_s);

    QList<Row> rows;
    QList<std::pair<QString, bool>> checks;
    const auto add = [&rows](const QString &step, double core, double answered, double fixedLimit = 0,
                             const QString &fixedText = {}) {
        const double relative = 1.5 * core + 0.1;
        const bool fixed = fixedLimit > 0;
        rows.append({step, core, answered, fixed ? fixedLimit : relative,
                     fixed ? fixedText : u"1.5 x core + 0.1 s"_s});
        std::fprintf(stderr, "  %s: core %.0f ms, window %.0f ms\n", qPrintable(step), core * 1000, answered * 1000);
    };

    for (const Document &doc : documents) {
        std::fprintf(stderr, "%s...\n", qPrintable(doc.label));
        QString text;
        const double read = coreSeconds([&] { text = read_file(doc.path); });
        QStringList table;
        const double analysis = coreSeconds([&] { table = analyze_file(doc.path); });
        QStringList names;
        const double nameDetection = coreSeconds([&] { names = detect_names(text); });
        QStringList companies;
        const double companyDetection = coreSeconds([&] { companies = detect_companies(text); });
        names.removeDuplicates();
        companies.removeDuplicates();
        table.removeDuplicates();

        // Opening with both name switches off: reading, analysis, one pass with the table's names.
        tab->opt_name()->setChecked(false);
        tab->opt_company()->setChecked(false);
        dialogs.openPath = doc.path;
        const double opened = answerAfter(pinger, window, click(window.findChild<QPushButton *>(u"openFileButton"_s)));
        rows.append({doc.label + u": read_file"_s, read, -1, -1, {}});
        const double openCore = std::max(read, analysis) + pass(text, values, table);
        add(doc.label + u": open"_s, openCore, opened);

        const QStringList withNames = table + names;
        add(doc.label + u": 人名 on"_s, nameDetection + pass(text, values, withNames),
            answerAfter(pinger, window, click(tab->opt_name())));
        const double companiesOn = answerAfter(pinger, window, click(tab->opt_company()));
        const double companyPass = pass(text, values, withNames + companies);
        const double companyCore = companyDetection + companyPass;
        if (doc.path == largePath) {
            add(doc.label + u": 会社名 on"_s, companyCore, companiesOn, 1.5 * companyDetection + 0.1,
                u"1.5 x detection + 0.1 s"_s);
            const double openPass = pass(text, values, table);
            add(doc.label + u": one pass, companies ticked"_s, openPass, companyPass, 2 * openPass,
                u"2 x the pass as the file opens"_s);
            // One row of the middle of the list, as a user clicks it: off, then on again.
            CandidateList *list = tab->co_cands();
            const qsizetype row = list->count() / 2;
            const QStringList ticked = withNames + companies;
            QStringList unticked = ticked;
            unticked.removeOne(list->names().value(row));
            const double tickCore = pass(text, values, unticked);
            add(doc.label + u": untick one company row"_s, tickCore,
                answerAfter(pinger, window, [&] { list->set_checked(row, false); }), 0.3, u"0.3 s"_s);
            add(doc.label + u": tick it again"_s, tickCore,
                answerAfter(pinger, window, [&] { list->set_checked(row, true); }), 0.3, u"0.3 s"_s);
        } else {
            add(doc.label + u": 会社名 on"_s, companyCore, companiesOn);
        }

        const QStringList words = tab->name_cands()->get_selected() + tab->co_cands()->get_selected();
        MaskingEngine coreEngine;
        QString maskedText;
        const double maskCore = coreSeconds([&] { maskedText = coreEngine.mask_text(text, values, words); })
                                + coreSeconds([&] { token_ranges(maskedText); });
        add(doc.label + u": 仮名化実行"_s, maskCore, answerAfter(pinger, window, click(maskButton)));
        if (doc.path == largePath) {
            int inView = 0;
            const bool painted = paintedAfterCtrlEnd(*tab->preview(), [tab] { return tab->pseudo_ranges(); }, &inView);
            checks.append({u"10 MB masked text, preview: Ctrl+End paints the %1 tokens in view"_s.arg(inView),
                           painted});
        }
        if (doc.path == slidesPath) {
            const QString copyPath = work.filePath(u"window_slides_copy.pptx"_s);
            const Mapping mapping = window.engine().get_mapping();
            const double copyCore = coreSeconds([&] { maskCopy(doc.path, copyPath, mapping); });
            dialogs.savePath = copyPath;
            add(doc.label + u": 元の形式で保存"_s, copyCore,
                answerAfter(pinger, window, click(tab->findChild<QPushButton *>(u"saveOriginalButton"_s))));
            dialogs.savePath.clear();
        }
    }

    // The restore tab: the masked 10 MB text loaded twice, then restored.
    std::fprintf(stderr, "restore tab...\n");
    window.notebook()->setCurrentWidget(window.restore_tab());
    QCoreApplication::processEvents();
    QString loaded;
    const double loadCore = coreSeconds([&] {
        loaded = decodeFirst(readFileBytes(maskedPath), copyEncodings()).value_or(QString());
        token_ranges(loaded);
    });
    auto *load = window.restore_tab()->findChild<QPushButton *>(u"loadTextButton"_s);
    dialogs.openPath = maskedPath;
    add(u"10 MB masked text: 「ファイルから読み込む」"_s, loadCore, answerAfter(pinger, window, click(load)), 1.0,
        u"1 s"_s);
    add(u"10 MB masked text: 「ファイルから読み込む」 again"_s, loadCore, answerAfter(pinger, window, click(load)),
        1.0, u"1 s"_s);
    const double restoreCore = coreSeconds([&] {
        const auto [result, missed] = engine.decrypt_text(loaded, keys.load_key(keyPath));
        token_ranges(result);
    });
    add(u"10 MB masked text: 復号実行"_s, restoreCore,
        answerAfter(pinger, window, click(window.restore_tab()->findChild<QPushButton *>(u"decryptButton"_s))));

    RestoreTextPage *page = window.restore_tab()->text_page();
    int inView = 0;
    bool painted = paintedAfterCtrlEnd(*page->dec_input(), [page] { return page->dec_token_ranges(); }, &inView);
    checks.append({u"restore input: Ctrl+End paints the %1 tokens in view"_s.arg(inView), painted});
    painted = paintedAfterCtrlEnd(*page->dec_output(), [page] { return page->missed_ranges(); }, &inView);
    checks.append({u"restore output: Ctrl+End paints the %1 unknown tokens in view"_s.arg(inView), painted});

    std::printf("The window under X (%s), 1100 x 720; core work in the same process, best of three.\n",
                qgetenv("DISPLAY").constData());
    printRows(rows);
    for (const auto &[check, met] : checks)
        std::printf("check: %s: %s\n", qPrintable(check), met ? "met" : "MISSED");
    return 0;
#endif
}
