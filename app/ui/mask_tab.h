#pragma once

#include "ui/detected_spans.h"
#include "ui/highlight_navigation.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;

namespace verindo {

class CandidateList;
class Dialogs;
class KeyManager;
class MapColumn;
class MaskingEngine;
class ScrollMap;
class TextPane;
class ViewTags;
class WeightedSplitter;
class Mapping;
struct MaskedCopy;
struct MaskingOptions;

// The masking tab: open a document, see its text with the values to be masked highlighted,
// choose names and free words, mask, and save the result with its key file.
class MaskTab : public QWidget
{
    Q_OBJECT

public:
    // One free-word row: its entry and the frame that holds the entry and its "×" button.
    struct FreeRow
    {
        QLineEdit *entry;
        QWidget *frame;
    };

    // Builds the whole tab. engine, key_mgr and dialogs belong to the window and outlive the tab.
    MaskTab(MaskingEngine &engine, KeyManager &key_mgr, Dialogs &dialogs, QWidget *parent = nullptr);

    // Adds a free-word row showing value at the bottom of the box. Refreshes no highlighting.
    void add_free_row(const QString &value = QString());
    // Removes row (a frame of free_rows()) and refreshes the highlighting; a row no longer in the
    // list is still removed from the screen.
    void rm_free(QWidget *row);
    // The text of every free-word row, stripped of white space at both ends (U+3000 included),
    // empty ones left out, in row order; duplicates as often as rows hold them.
    QStringList get_free_words() const;
    // Replaces every free-word row by one row per word, in order; no words leave one empty row.
    // Recomputes nothing: the highlighting catches up at the next action that refreshes it.
    void set_free_words(const QStringList &words);
    // The free-word rows, top to bottom.
    const QList<FreeRow> &free_rows() const { return free_rows_; }

    // The six detection switches and the two candidate lists of the options column. Setting a
    // switch from code runs none of its commands; only a click by the user does.
    QCheckBox *opt_name() const { return opt_name_; }
    QCheckBox *opt_company() const { return opt_company_; }
    QCheckBox *opt_money() const { return opt_money_; }
    QCheckBox *opt_phone() const { return opt_phone_; }
    QCheckBox *opt_email() const { return opt_email_; }
    QCheckBox *opt_address() const { return opt_address_; }
    CandidateList *name_cands() const { return name_cands_; }
    CandidateList *co_cands() const { return co_cands_; }

    // Asks for a document and shows its text: the tab then belongs to it, unmasked, without
    // exclusions, with the person names of its tables (if any) and the names and companies that the
    // switched-on detections find as ticked candidates, and the status "{n} 文字を読み込みました".
    // Cancel: nothing changes. A document that cannot be read: the box "読み込みエラー", and
    // everything still belongs to the previous document.
    void open_file();
    // The person-name list holds the table names and, while its switch is on, the names that the
    // extracted text holds, distinct, in code-point order; the company list holds the detected
    // companies while its switch is on, else nothing. Both refill their list so and re-highlight.
    // A name the user unticked stays unticked until another document is opened.
    void on_detect_name();
    void on_detect_company();
    // Brings both lists and the highlighting in line with the switches after code has set them (a
    // profile): runs the detections whose switch no longer matches its list, then one pass.
    void follow_switches();

    // Masks the extracted text with the four value switches, the free words and the ticked names,
    // keeping every excluded word as it is, and shows the result with its tokens highlighted. No
    // document: a warning. Tells whether the text was masked.
    bool do_mask();
    // Writes the masked text (as a text file) or a masked copy of the document (in its own format),
    // then its key file into the key folder, and report both paths. Not masked yet, no document or
    // an unsupported format: a warning. Cancel: nothing. A failure: an error box saying what was
    // and was not written.
    // Both propose "仮名_" and the document's name masked with the mapping. A copy that still holds
    // values where the preview never shows them (headers, comments, properties ...) is reported with
    // copy_notices() appended to the completion message in a report box whose button adds what it lists as
    // free words and masks again (add_and_mask()). The text save refuses to write over the open document.
    void save_masked();
    void save_masked_original_format();
    // What the completion message adds for a copy that still holds the values unmasked: that they
    // sit where the preview does not show, every one of them, and how to mask them. Plain text; starts with
    // an empty line.
    static QString unmasked_notice(const QStringList &unmasked);
    // The same for values the copy could not replace because the preview read them over the border of two
    // cells, paragraphs or shapes; their tabs and line breaks show as " / ".
    static QString unplaced_notice(const QStringList &unplaced);
    // Everything the completion message adds for a copy that still holds something: the notices above, the
    // mapped values kept in number cells, the people the file names in its own fields, the sheet names masked
    // whole and, last, the embedded objects left unread. Empty for a copy with nothing to report.
    static QString copy_notices(const MaskedCopy &copy);
    // What the report's button adds as free words: the pieces of border values, the unmasked values (the pieces
    // of one read over a border, lone characters left out) and the people's names, distinct.
    static QStringList words_to_add(const MaskedCopy &copy);
    // Adds every word not yet a free word as one, masks again and puts the focus on saving the copy.
    void add_and_mask(const QStringList &words);
    // Back to the unmasked document: no masked text, no exclusions, an empty engine mapping.
    // No document: nothing.
    void reset_mask();

    // Replaces the preview's text by text and recomputes the highlighting.
    void set_preview(const QString &text);
    // Recomputes the preview's highlighting from its text: before masking the values that masking
    // would replace (switched-on patterns, ticked names, free words; excluded words left out),
    // after masking every token. Redraws the scroll map 50 ms later.
    void apply_highlights();
    // Redraws the scroll map from the highlighted ranges: one mark per range.
    void draw_scroll_map();
    // Moves the preview to the previous ("prev") or next ("next") highlighted line, wrapping.
    void nav_highlights(const QString &direction);
    // Scrolls the preview so that fraction of the text is at the top of the view.
    void scroll_map_click(double fraction);

    // The right-click on the preview at pos (viewport coordinates): the menu that fits the place
    // (exclude a highlighted value, demask a token, or mask the selected text), or none. Returns
    // the menu shown.
    QMenu *on_preview_rclick(const QPoint &pos);
    // The corrections that the menus offer.
    // Excludes word from highlighting and masking and removes the free-word rows that hold it.
    void exclude_word(const QString &word);
    // Puts original in place of the token at span of the preview.
    void demask_one(const QString &token, const QString &original, TextRange span);
    // Puts original in place of every occurrence of token in the masked text.
    void demask_all_token(const QString &token, const QString &original);
    // Takes word out of the exclusions and adds it as a free word unless one holds it already.
    void add_word_cand(const QString &word);

    // The state of the open document, for what shows it.
    TextPane *preview() const { return preview_; }
    ScrollMap *scroll_map() const { return scroll_map_; }
    const std::optional<QString> &src_file() const { return src_file_; }
    const QString &original_text() const { return original_text_; }
    const QString &masked_text() const { return masked_text_; }
    const QSet<QString> &word_excludes() const { return word_excludes_; }
    // The highlighted ranges of the preview: values to mask ("detected"), tokens ("pseudo").
    QList<TextRange> detected_ranges() const;
    QList<TextRange> pseudo_ranges() const;

protected:
    // Tab and Shift+Tab walk the tab as it reads, candidate and free-word rows made later included.
    bool focusNextPrevChild(bool next) override;

private:
    // The names of the preview's two highlights.
    inline static const QString detected_tag = QStringLiteral("detected");
    inline static const QString pseudo_tag = QStringLiteral("pseudo");

    void build_mask_tab();
    void update_tab_order();
    QWidget *build_preview_frame();
    QWidget *buildBottomBar();
    void build_options(QWidget *parent);
    QWidget *build_switches();

    MaskingOptions options() const;
    QStringList highlight_words() const;
    void show_ranges(const QList<TextRange> &detected, const QList<TextRange> &pseudo);
    void show_preview_text(const QString &text);
    void refill_names(const QStringList &detected);
    void refill_companies(const QStringList &detected);
    void detect_names_now();
    void detect_companies_now();
    void on_candidate_toggled(QSet<QString> &unticked, const QString &name, bool checked);
    void reveal_free_row(QWidget *row);
    QString save_key_for(const QString &written, const QString &what, const QString &stem, const Mapping &mapping);
    QMenu *show_detected_menu(const QPoint &globalPos, const QString &word);
    QMenu *show_pseudo_menu(const QPoint &globalPos, const QString &token, TextRange span);
    QMenu *show_add_cand_menu(const QPoint &globalPos, const QString &word);

    MaskingEngine &engine_;
    KeyManager &key_mgr_;
    Dialogs &dialogs_;

    // The open document and the state of its masking.
    std::optional<QString> src_file_;
    QString original_text_;
    QString masked_text_;
    QSet<QString> word_excludes_;
    // The person names of the open document's tables, and the names the user unticked in each list
    // while it is open.
    QStringList table_names_;
    QSet<QString> unticked_names_;
    QSet<QString> unticked_companies_;
    // Whether each list holds what its detection found, as its switch was when it was filled.
    bool names_detected_ = false;
    bool companies_detected_ = false;
    QList<FreeRow> free_rows_;

    QLabel *lbl_file_ = nullptr;
    QLabel *status_ = nullptr;
    ScrollMap *scroll_map_ = nullptr;
    // The scroll map's next redraw, due 50 ms after the first pass it covers.
    QTimer *map_timer_ = nullptr;
    TextPane *preview_ = nullptr;
    MapColumn *map_column_ = nullptr;
    ViewTags *tags_ = nullptr;
    DetectedHighlighter highlighter_;
    WeightedSplitter *splitter_ = nullptr;

    QCheckBox *opt_name_ = nullptr;
    QCheckBox *opt_company_ = nullptr;
    QCheckBox *opt_money_ = nullptr;
    QCheckBox *opt_phone_ = nullptr;
    QCheckBox *opt_email_ = nullptr;
    QCheckBox *opt_address_ = nullptr;
    CandidateList *name_cands_ = nullptr;
    CandidateList *co_cands_ = nullptr;
    QWidget *free_container_ = nullptr;
    QScrollArea *options_scroll_ = nullptr;
    QPushButton *add_free_button_ = nullptr;
};

} // namespace verindo
