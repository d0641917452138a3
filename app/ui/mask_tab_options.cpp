// The options column of the masking tab: detection switches, candidate lists and free words.
#include "ui/mask_tab.h"

#include "engine/text_rules.h"
#include "ui/candidate_list.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// Width of a free-word entry, in digits of its font (the measure of a Tk entry's width).
constexpr int freeEntryChars = 22;

// A scroll area for a column whose widgets must never be cut at the side: it asks for the column's
// smallest width plus its scroll bar, so that no splitter or window squeezes it narrower.
class ColumnScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize minimumSizeHint() const override
    {
        QSize hint = QScrollArea::minimumSizeHint();
        if (widget())
            hint.setWidth(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width()
                          + 2 * frameWidth());
        return hint;
    }
};

QGroupBox *addGroup(QVBoxLayout *column, const QString &title, const QString &name)
{
    auto *group = new QGroupBox(title);
    group->setObjectName(name);
    column->addWidget(group);
    return group;
}

} // namespace

void MaskTab::build_options(QWidget *parent)
{
    auto *paneLayout = new QVBoxLayout(parent);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    // The column scrolls when the pane is lower than its content, and its groups always take
    // the pane's full width.
    auto *scroll = new ColumnScrollArea(parent);
    options_scroll_ = scroll;
    scroll->setObjectName(u"optionsScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paneLayout->addWidget(scroll);

    auto *inner = new QWidget;
    inner->setObjectName(u"optionsColumn"_s);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(6, 0, 6, 4);
    column->setSpacing(8);
    scroll->setWidget(inner);

    column->addWidget(build_switches());

    auto *names = addGroup(column, u"人名 候補（チェックしたものを変換）"_s, u"nameCandsGroup"_s);
    name_cands_ = new CandidateList(names);
    name_cands_->setObjectName(u"nameCands"_s);
    (new QVBoxLayout(names))->addWidget(name_cands_);

    auto *companies = addGroup(column, u"企業名 候補（チェックしたものを変換）"_s, u"coCandsGroup"_s);
    co_cands_ = new CandidateList(companies);
    co_cands_->setObjectName(u"coCands"_s);
    (new QVBoxLayout(companies))->addWidget(co_cands_);
    // A tick or an untick shows at once, and a name once unticked stays so while the document is
    // open, whatever refills its list.
    connect(name_cands_, &CandidateList::toggled, this,
            [this](const QString &name, bool checked) { on_candidate_toggled(unticked_names_, name, checked); });
    connect(co_cands_, &CandidateList::toggled, this,
            [this](const QString &name, bool checked) { on_candidate_toggled(unticked_companies_, name, checked); });

    auto *freeBox = addGroup(column, u"自由入力"_s, u"freeGroup"_s);
    auto *freeLayout = new QVBoxLayout(freeBox);
    free_container_ = new QWidget(freeBox);
    free_container_->setObjectName(u"freeContainer"_s);
    auto *rows = new QVBoxLayout(free_container_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    freeLayout->addWidget(free_container_);
    auto *add = roleButton(u"＋ 追加"_s, Role::Secondary, true, freeBox);
    add->setObjectName(u"addFreeButton"_s);
    add_free_button_ = add;
    connect(add, &QPushButton::clicked, this, [this] {
        add_free_row();
        // The user asked for the row to type into: it gets the keyboard and comes into view.
        const FreeRow &row = free_rows_.constLast();
        row.entry->setFocus(Qt::OtherFocusReason);
        reveal_free_row(row.frame);
    });
    freeLayout->addSpacing(4);
    freeLayout->addWidget(add, 0, Qt::AlignLeft);

    // A pane higher than the column shows the column at the top.
    column->addStretch(1);

    add_free_row();
}

QWidget *MaskTab::build_switches()
{
    auto *group = new QGroupBox(u"自動検出"_s);
    group->setObjectName(u"switchGroup"_s);
    auto *layout = new QVBoxLayout(group);
    layout->setSpacing(4);

    struct Switch
    {
        QCheckBox *&field;
        QString text;
        QString name;
        bool initial;
        void (MaskTab::*command)();
    };
    const Switch switches[] = {
        {opt_name_, u"人名（敬称・役職パターンで検出）"_s, u"optName"_s, false, &MaskTab::on_detect_name},
        {opt_company_, u"企業名・組織名"_s, u"optCompany"_s, false, &MaskTab::on_detect_company},
        {opt_money_, u"金額"_s, u"optMoney"_s, true, &MaskTab::apply_highlights},
        {opt_phone_, u"電話番号"_s, u"optPhone"_s, true, &MaskTab::apply_highlights},
        {opt_email_, u"メールアドレス"_s, u"optEmail"_s, true, &MaskTab::apply_highlights},
        {opt_address_, u"住所"_s, u"optAddress"_s, false, &MaskTab::apply_highlights},
    };
    for (const Switch &s : switches) {
        s.field = new QCheckBox(s.text, group);
        s.field->setObjectName(s.name);
        s.field->setChecked(s.initial);
        // clicked, not toggled: the command follows the user's click only, never a state set
        // from code (loading a profile).
        connect(s.field, &QCheckBox::clicked, this, s.command);
        layout->addWidget(s.field);
    }
    return group;
}

void MaskTab::add_free_row(const QString &value)
{
    auto *frame = new QWidget(free_container_);
    frame->setObjectName(u"freeRow"_s);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(4);

    auto *entry = new QLineEdit(value, frame);
    entry->setObjectName(u"freeEntry"_s);
    // Padding and border of the entry as the style sheet draws it.
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(u'0') * freeEntryChars + 16);
    layout->addWidget(entry);
    // Connected after the initial value is in place: a row created with a word refreshes nothing.
    connect(entry, &QLineEdit::textChanged, this, &MaskTab::apply_highlights);

    auto *remove = roleButton(u"×"_s, Role::Danger, true, frame);
    remove->setObjectName(u"removeFreeButton"_s);
    remove->setProperty("narrow", true);
    connect(remove, &QPushButton::clicked, this, [this, frame] { rm_free(frame); });
    layout->addWidget(remove);
    layout->addStretch(1);

    free_container_->layout()->addWidget(frame);
    free_rows_.append({entry, frame});
}

void MaskTab::reveal_free_row(QWidget *row)
{
    // The column lays the new row out only when the event loop next runs; until then its place is
    // unknown.
    QTimer::singleShot(0, this, [this, row = QPointer<QWidget>(row)] {
        if (!row)
            return;
        // Lays the column out now if its turn has not come yet (the scroll area sizes its content on a layout
        // request), so that the places below are the final ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        options_scroll_->ensureWidgetVisible(add_free_button_, 0, 4);
        options_scroll_->ensureWidgetVisible(row, 0, 4);
    });
}

void MaskTab::set_free_words(const QStringList &words)
{
    for (const FreeRow &row : std::as_const(free_rows_)) {
        row.frame->hide();
        free_container_->layout()->removeWidget(row.frame);
        row.frame->deleteLater();
    }
    free_rows_.clear();
    for (const QString &word : words)
        add_free_row(word);
    if (free_rows_.isEmpty())
        add_free_row();
}

void MaskTab::rm_free(QWidget *row)
{
    QList<FreeRow> kept;
    for (const FreeRow &r : std::as_const(free_rows_)) {
        if (r.frame != row)
            kept.append(r);
    }
    free_rows_ = kept;
    // The row's own "×" button may be the caller, so the row goes away at once from the screen
    // and from memory once its click has been handled.
    row->hide();
    free_container_->layout()->removeWidget(row);
    row->deleteLater();
    apply_highlights();
}

QStringList MaskTab::get_free_words() const
{
    QStringList words;
    for (const FreeRow &row : free_rows_) {
        const QString word = stripText(row.entry->text());
        if (!word.isEmpty())
            words << word;
    }
    return words;
}

} // namespace verindo
