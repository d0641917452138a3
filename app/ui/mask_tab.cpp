#include "ui/mask_tab.h"

#include "ui/error_guard.h"
#include "ui/map_column.h"
#include "ui/scroll_map.h"
#include "ui/text_pane.h"
#include "ui/theme.h"
#include "ui/view_tags.h"
#include "ui/weighted_splitter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace verindo {

MaskTab::MaskTab(MaskingEngine &engine, KeyManager &key_mgr, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), engine_(engine), key_mgr_(key_mgr), dialogs_(dialogs)
{
    setObjectName(u"maskTab"_s);
    build_mask_tab();
}

void MaskTab::build_mask_tab()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *topBar = new QWidget(this);
    auto *top = new QHBoxLayout(topBar);
    top->setContentsMargins(8, 6, 8, 6);
    top->setSpacing(10);
    auto *open = roleButton(u"ファイルを開く"_s, Role::Primary, false, topBar);
    open->setObjectName(u"openFileButton"_s);
    connect(open, &QPushButton::clicked, this, &MaskTab::open_file);
    top->addWidget(open);
    lbl_file_ = roleLabel(u"ファイルを選択してください"_s, Role::Secondary, topBar);
    lbl_file_->setObjectName(u"fileLabel"_s);
    fitToRemainingWidth(lbl_file_);
    top->addWidget(lbl_file_, 1);
    layout->addWidget(topBar);

    // The splitter is the only part that stretches: when the window gets lower, both bars keep
    // their height and the panes give way.
    splitter_ = new WeightedSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(u"splitter"_s);
    splitter_->setChildrenCollapsible(false);
    splitter_->addPane(build_preview_frame(), 3);
    auto *optionsPane = new QWidget;
    optionsPane->setObjectName(u"optionsPane"_s);
    splitter_->addPane(optionsPane, 2);
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(8, 0, 8, 0);
    middle->addWidget(splitter_);
    layout->addLayout(middle, 1);

    layout->addWidget(buildBottomBar());

    build_options(optionsPane);
}

QWidget *MaskTab::build_preview_frame()
{
    auto *frame = new QGroupBox(u"プレビュー（抽出テキスト）"_s);
    frame->setObjectName(u"previewFrame"_s);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(6, 6, 2, 6);
    layout->setSpacing(4);

    preview_ = new TextPane(20, frame);
    preview_->setObjectName(u"preview"_s);
    preview_->makeReadOnlyForUser();
    layout->addWidget(preview_, 1);

    tags_ = new ViewTags(preview_);
    tags_->add_tag(detected_tag, tagFormat(detectedColours()));
    tags_->add_tag(pseudo_tag, tagFormat(pseudoColours()));
    preview_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(preview_, &QWidget::customContextMenuRequested, this, &MaskTab::on_preview_rclick);

    // The map column keeps its width; the preview takes the rest. Its arrows go over the starts of
    // both kinds of highlight.
    map_column_ = new MapColumn(
        preview_, [this] { return detected_ranges() + pseudo_ranges(); }, frame);
    scroll_map_ = map_column_->map();
    layout->addWidget(map_column_);
    map_timer_ = new QTimer(this);
    map_timer_->setSingleShot(true);
    map_timer_->setInterval(50);
    connect(map_timer_, &QTimer::timeout, this, [this] { guarded(dialogs_, [this] { draw_scroll_map(); }); });
    return frame;
}

QWidget *MaskTab::buildBottomBar()
{
    return actionBar(this, QMargins(8, 6, 8, 6),
                      {
                          {u"仮名化実行"_s, Role::Success, false, u"maskButton"_s, [this] { do_mask(); }},
                          {u"テキストで保存"_s, Role::Info, false, u"saveTextButton"_s, [this] { save_masked(); }},
                          {u"元の形式で保存（csv/docx/xlsx/pptx）"_s, Role::Info, true, u"saveOriginalButton"_s,
                           [this] { save_masked_original_format(); }},
                          {u"リセット"_s, Role::Secondary, false, u"resetButton"_s, [this] { reset_mask(); }},
                      },
                      u"status"_s, status_);
}

bool MaskTab::focusNextPrevChild(bool next)
{
    update_tab_order();
    return QWidget::focusNextPrevChild(next);
}

void MaskTab::update_tab_order()
{
    // Qt's focus order is the order in which widgets were made, so the rows of the candidate lists
    // and the free-word box, made later, would come after everything else, and the bottom bar, made
    // before the options column, before it. The widget tree lies in reading order: top bar, preview
    // and its arrows, options column, bottom bar.
    QList<QWidget *> chain;
    const std::function<void(QWidget *)> walk = [&](QWidget *parent) {
        QList<QWidget *> children;
        // A splitter keeps its panes in its own order; its list of children also holds its handles.
        if (auto *splitter = qobject_cast<QSplitter *>(parent)) {
            for (int i = 0; i < splitter->count(); ++i)
                children.append(splitter->widget(i));
        } else {
            for (QObject *child : parent->children()) {
                if (auto *widget = qobject_cast<QWidget *>(child))
                    children.append(widget);
            }
        }
        for (QWidget *widget : std::as_const(children)) {
            if (widget->isWindow() || !widget->isVisibleTo(this))
                continue;
            // The scrolling columns are no stop of their own, only their rows are.
            if (qobject_cast<QScrollArea *>(widget))
                widget->setFocusPolicy(Qt::NoFocus);
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled())
                chain.append(widget);
            else
                walk(widget);
        }
    };
    walk(this);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

} // namespace verindo
