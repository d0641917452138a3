#include "ui/restore_text_page.h"

#include "documents/file_io.h"
#include "documents/key_manager.h"
#include "documents/text_codec.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "engine/text_rules.h"
#include "ui/dialogs.h"
#include "ui/error_guard.h"
#include "ui/map_column.h"
#include "ui/restore_key_bar.h"
#include "ui/scroll_map.h"
#include "ui/text_pane.h"
#include "ui/theme.h"
#include "ui/view_tags.h"
#include "ui/weighted_splitter.h"

#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <future>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

const QColor tokenMarkColour(0x1E, 0x88, 0xE5);
const QColor missedMarkColour(0xE5, 0x39, 0x35);

const QString tokenTag = QStringLiteral("dec_token");
const QString missedTag = QStringLiteral("missed");

QTextCharFormat missed_format()
{
    QTextCharFormat format;
    format.setForeground(QColor(0xFF, 0x00, 0x00));
    return format;
}

// The text without the white space at its end; what it starts with stays.
QString without_trailing_white_space(const QString &text)
{
    // Every white-space code point lies in the BMP, so one UTF-16 unit is one code point here.
    qsizetype end = text.size();
    while (end > 0 && isWhiteSpace(text.at(end - 1).unicode()))
        --end;
    return text.left(end);
}

// The pane's whole text as a restore reads it.
QString pane_text(const TextPane &pane)
{
    return without_trailing_white_space(document_text(*pane.document()));
}

// A label frame with top (a bar or a spacer) across its width, and below it pane with its map
// column at the right edge.
QGroupBox *pane_frame(const QString &title, const QString &name, QWidget *top, TextPane *pane, MapColumn *column)
{
    auto *frame = new QGroupBox(title);
    frame->setObjectName(name);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 4, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(top);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(pane, 1);
    row->addWidget(column);
    layout->addLayout(row, 1);
    return frame;
}

} // namespace

RestoreTextPage::RestoreTextPage(MaskingEngine &engine, KeyManager &key_mgr, Dialogs &dialogs, RestoreKeyBar &keys,
                                 QWidget *parent)
    : QWidget(parent), engine_(engine), key_mgr_(key_mgr), dialogs_(dialogs), keys_(keys)
{
    setObjectName(u"restoreTextPage"_s);
    build_dec_text();
}

void RestoreTextPage::build_dec_text()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);
    auto *paned = new WeightedSplitter(Qt::Horizontal, this);
    paned->setObjectName(u"restorePanes"_s);
    paned->setChildrenCollapsible(false);
    paned->addPane(build_input_pane(), 1);
    paned->addPane(build_output_pane(), 1);
    layout->addWidget(paned, 1);
    layout->addWidget(buildActionRow());
    setup_dec_scroll_sync();
}

QWidget *RestoreTextPage::build_input_pane()
{
    inp_bar_ = new QWidget;
    inp_bar_->setObjectName(u"inputBar"_s);
    auto *bar = new QHBoxLayout(inp_bar_);
    bar->setContentsMargins(0, 0, 0, 0);
    auto *load = roleButton(u"ファイルから読み込む"_s, Role::Secondary, true, inp_bar_);
    load->setObjectName(u"loadTextButton"_s);
    connect(load, &QPushButton::clicked, this, [this] { guarded(dialogs_, [this] { open_dec_text_file(); }); });
    bar->addWidget(load);
    bar->addStretch(1);
    // The output pane's spacer follows this bar's height, so both text areas start level.
    inp_bar_->installEventFilter(this);

    dec_input_ = new TextPane(20);
    dec_input_->setObjectName(u"decInput"_s);
    in_map_timer_ = new QTimer(this);
    in_map_timer_->setSingleShot(true);
    in_map_timer_->setInterval(120);
    connect(in_map_timer_, &QTimer::timeout, this, [this] { guarded(dialogs_, [this] { draw_dec_in_map(); }); });
    connect(dec_input_->document(), &QTextDocument::contentsChanged, this, &RestoreTextPage::on_dec_input_change);
    // Painted for the part in view only: a long answer holds tens of thousands of tokens.
    in_tags_ = new ViewTags(dec_input_);
    in_tags_->add_tag(tokenTag, tagFormat(pseudoColours()));
    in_column_ = new MapColumn(dec_input_, [this] { return dec_token_ranges(); });
    in_column_->setObjectName(u"inputMapColumn"_s);
    return pane_frame(u"AIの回答を貼り付け"_s, u"inputFrame"_s, inp_bar_, dec_input_, in_column_);
}

QWidget *RestoreTextPage::build_output_pane()
{
    right_spacer_ = new QWidget;
    right_spacer_->setObjectName(u"outputSpacer"_s);
    right_spacer_->setFixedHeight(inp_bar_->sizeHint().height());

    dec_output_ = new TextPane(20);
    dec_output_->setObjectName(u"decOutput"_s);
    dec_output_->makeReadOnlyForUser();
    dec_output_->setUndoRedoEnabled(false);
    out_tags_ = new ViewTags(dec_output_);
    out_tags_->add_tag(missedTag, missed_format());
    out_column_ = new MapColumn(dec_output_, [this] { return missed_ranges(); });
    out_column_->setObjectName(u"outputMapColumn"_s);
    return pane_frame(u"復号後のテキスト"_s, u"outputFrame"_s, right_spacer_, dec_output_, out_column_);
}

QWidget *RestoreTextPage::buildActionRow()
{
    const auto run = [this](void (RestoreTextPage::*command)()) {
        return [this, command] { guarded(dialogs_, [&] { (this->*command)(); }); };
    };
    return actionBar(this, QMargins(4, 4, 4, 4),
                      {
                          {u"復号実行 →"_s, Role::Success, false, u"decryptButton"_s, run(&RestoreTextPage::do_dec_text)},
                          {u"コピー"_s, Role::Info, false, u"copyButton"_s, run(&RestoreTextPage::copy_dec)},
                          {u"テキストで保存"_s, Role::Secondary, false, u"saveDecButton"_s,
                           run(&RestoreTextPage::save_dec)},
                      },
                      u"decStatus"_s, dec_status_);
}

void RestoreTextPage::setup_dec_scroll_sync()
{
    // Whatever moves a pane (wheel, scroll bar, keys, its map, its arrows, new content) moves its
    // scroll bar, and the other pane then shows its content from the same share.
    const auto couple = [this](TextPane *from, TextPane *to) {
        const auto follow = [this, from, to] {
            if (lock_)
                return;
            lock_ = true;
            scroll_to_fraction(*to, first_visible_fraction(*from));
            lock_ = false;
        };
        // The pane that follows is the context, so no move reaches it once it is gone.
        connect(from->verticalScrollBar(), &QScrollBar::valueChanged, to, follow);
        connect(from->verticalScrollBar(), &QScrollBar::rangeChanged, to, follow);
    };
    couple(dec_input_, dec_output_);
    couple(dec_output_, dec_input_);
}

bool RestoreTextPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == inp_bar_ && event->type() == QEvent::Resize && inp_bar_->height() > 0)
        right_spacer_->setFixedHeight(inp_bar_->height());
    return QWidget::eventFilter(watched, event);
}

void RestoreTextPage::do_dec_text()
{
    // The key comes first: with neither a key nor a text only the key message shows.
    const std::optional<QString> key = keys_.get_key();
    if (!key)
        return;
    const QString text = pane_text(*dec_input_);
    if (text.isEmpty()) {
        dialogs_.warning(u"警告"_s, u"テキストを貼り付けてください"_s);
        return;
    }
    Mapping mapping;
    if (!guarded(dialogs_, [&] { mapping = key_mgr_.load_key(*key); }))
        return;
    // Restored in pieces on other threads while the pane takes in those done; the tokens the key left are looked
    // for in the whole result meanwhile. The pane keeps every position (a carriage return becomes a line break of
    // the same length), so their places hold; should its length differ all the same, they are looked for again in
    // the pane's text.
    const std::vector<std::shared_future<QString>> pieces = engine_.restoreInPieces(text, mapping, qsizetype(1) << 20);
    auto found = inBackground([pieces] {
        QString result;
        for (const std::shared_future<QString> &piece : pieces)
            result += piece.get();
        return std::pair{result.size(), tokensLeft(result)};
    });
    out_tags_->set_ranges(missedTag, {});
    dec_output_->setPlainTextInPieces(pieces);
    auto [size, left] = found.get();
    const QStringList missed = left.first;
    if (dec_output_->document()->characterCount() - 1 != size)
        left = tokensLeft(document_text(*dec_output_->document()));
    QList<TextRange> ranges;
    ranges.reserve(left.second.size());
    for (const TokenPlace &place : std::as_const(left.second))
        ranges.append({int(place.start), int(place.start + place.length)});
    out_tags_->set_ranges(missedTag, ranges);

    dec_status_->setText(missed.isEmpty() ? u"復号完了"_s
                                          : u"復号完了　未変換 "_s + QString::number(missed.size()) + u" 件（赤字）"_s);
    QTimer::singleShot(50, this, &RestoreTextPage::draw_dec_out_map);
}

void RestoreTextPage::copy_dec()
{
    QGuiApplication::clipboard()->setText(pane_text(*dec_output_));
    dec_status_->setText(u"コピーしました"_s);
}

void RestoreTextPage::save_dec()
{
    QString text = pane_text(*dec_output_);
    if (text.isEmpty())
        return;
    const QString path = dialogs_.saveFile({{u"テキストファイル"_s, {u"*.txt"_s}}}, u".txt"_s);
    if (path.isEmpty())
        return;
#ifdef Q_OS_WIN
    text = withCrLf(text);
#endif
    if (!guarded(dialogs_, [&] { writeFileAtomically(path, text.toUtf8()); }))
        return;
    dec_status_->setText(u"保存しました："_s + QFileInfo(path).fileName());
}

void RestoreTextPage::open_dec_text_file()
{
    const QString path =
        dialogs_.openFile({{u"テキストファイル"_s, {u"*.txt"_s, u"*.csv"_s}}, {u"すべて"_s, {u"*.*"_s}}});
    if (path.isEmpty())
        return;
    QByteArray bytes;
    if (!guarded(dialogs_, [&] { bytes = readFileBytes(path); }))
        return;
    const std::optional<QString> text = decodeFirst(bytes, copyEncodings());
    if (!text) {
        dialogs_.error(u"エラー"_s, u"文字コードを判別できませんでした"_s);
        return;
    }
    // The new text schedules the input's redraw as any change does.
    dec_input_->setPlainText(*text);
    dec_status_->setText(u"読み込み完了："_s + QFileInfo(path).fileName());
}

void RestoreTextPage::on_dec_input_change()
{
    // A redraw already due reads the text as it is then, so it covers this change too: a paste or
    // a burst of typing costs one pass, not one per change.
    if (!in_map_timer_->isActive())
        in_map_timer_->start();
}

void RestoreTextPage::draw_dec_in_map()
{
    const QString content = document_text(*dec_input_->document());
    const int total_lines = int(content.count(u'\n')) + 1;
    QList<TextRange> ranges;
    QList<ScrollMap::Mark> marks;
    int line = 1;
    qsizetype counted = 0;
    for (const QRegularExpressionMatch &match : PSEUDO_PAT().globalMatch(content)) {
        const qsizetype start = match.capturedStart();
        line += int(QStringView(content).mid(counted, start - counted).count(u'\n'));
        counted = start;
        ranges.append({int(start), int(match.capturedEnd())});
        // A token marks only the top of its first line's share, 3 pixels high.
        const double top = double(line - 1) / total_lines;
        marks.append({top, top, tokenMarkColour});
    }
    in_tags_->set_ranges(tokenTag, ranges);
    in_column_->map()->setMarks(marks);
}

void RestoreTextPage::draw_dec_out_map()
{
    out_column_->map()->setMarks(range_marks(*dec_output_->document(), missed_ranges(), missedMarkColour));
}

QList<TextRange> RestoreTextPage::dec_token_ranges() const
{
    return in_tags_->ranges(tokenTag);
}

QList<TextRange> RestoreTextPage::missed_ranges() const
{
    return out_tags_->ranges(missedTag);
}

} // namespace verindo
