// The masking preview's text, its highlighting, the scroll map and the arrows beside it.
#include "ui/mask_tab.h"

#include "engine/engine.h"
#include "ui/candidate_list.h"
#include "ui/detected_spans.h"
#include "ui/error_guard.h"
#include "ui/map_column.h"
#include "ui/scroll_map.h"
#include "ui/text_pane.h"
#include "ui/view_tags.h"

#include <QCheckBox>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

const QColor detectedMarkColour(0xFF, 0xB3, 0x00);
const QColor pseudoMarkColour(0x1E, 0x88, 0xE5);

} // namespace

MaskingOptions MaskTab::options() const
{
    return {opt_money_->isChecked(), opt_phone_->isChecked(), opt_email_->isChecked(), opt_address_->isChecked()};
}

void MaskTab::show_preview_text(const QString &text)
{
    // The old ranges would point into the new text until the next pass.
    tags_->set_ranges(detected_tag, {});
    tags_->set_ranges(pseudo_tag, {});
    preview_->setPlainText(text);
}

void MaskTab::set_preview(const QString &text)
{
    show_preview_text(text);
    apply_highlights();
}

QStringList MaskTab::highlight_words() const
{
    return name_cands_->get_selected() + co_cands_->get_selected() + get_free_words();
}

void MaskTab::apply_highlights()
{
    guarded(dialogs_, [this] {
        // The preview's own text: corrections made there count, and its positions are the ones
        // the tags use.
        const QString content = document_text(*preview_->document());
        if (!masked_text_.isEmpty())
            show_ranges({}, token_ranges(content));
        else
            show_ranges(highlighter_.ranges(content, options(), highlight_words(), word_excludes_), {});
    });
}

void MaskTab::show_ranges(const QList<TextRange> &detected, const QList<TextRange> &pseudo)
{
    tags_->set_ranges(detected_tag, detected);
    tags_->set_ranges(pseudo_tag, pseudo);
    // A redraw already due reads the ranges as they are then, so it covers this pass too.
    if (!map_timer_->isActive())
        map_timer_->start();
}

void MaskTab::draw_scroll_map()
{
    const QTextDocument &doc = *preview_->document();
    scroll_map_->setMarks(range_marks(doc, detected_ranges(), detectedMarkColour)
                          + range_marks(doc, pseudo_ranges(), pseudoMarkColour));
}

QList<TextRange> MaskTab::detected_ranges() const
{
    return tags_->ranges(detected_tag);
}

QList<TextRange> MaskTab::pseudo_ranges() const
{
    return tags_->ranges(pseudo_tag);
}

void MaskTab::nav_highlights(const QString &direction)
{
    map_column_->navigate(direction == u"next"_s ? NavDirection::Next : NavDirection::Prev);
}

void MaskTab::scroll_map_click(double fraction)
{
    scroll_to_fraction(*preview_, fraction);
}

} // namespace verindo
