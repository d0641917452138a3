#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace verindo {

class CandidateList;
class Dialogs;
class KeyManager;
class MaskingEngine;
class ScrollMap;
class TextPane;
class WeightedSplitter;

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

    // The commands of the tab's buttons, switches and scroll map.
    void open_file();
    void do_mask();
    void save_masked();
    void save_masked_original_format();
    void reset_mask();
    void on_detect_name();
    void on_detect_company();
    // Recomputes the preview's highlighting from its text, the switches, the ticked candidates,
    // the free words and the excluded words.
    void apply_highlights();
    // Moves the preview to the previous ("prev") or next ("next") highlighted line.
    void nav_highlights(const QString &direction);
    // Scrolls the preview so that fraction of the text is at the top of the view.
    void scroll_map_click(double fraction);

private:
    void build_mask_tab();
    QWidget *build_preview_frame();
    QWidget *build_bottom_bar();
    void build_options(QWidget *parent);
    QWidget *build_switches();

    MaskingEngine &engine_;
    KeyManager &key_mgr_;
    Dialogs &dialogs_;

    // The open document and the state of its masking.
    std::optional<QString> src_file_;
    QString original_text_;
    QString masked_text_;
    QSet<QString> word_excludes_;
    QList<FreeRow> free_rows_;

    QLabel *lbl_file_ = nullptr;
    QLabel *status_ = nullptr;
    ScrollMap *scroll_map_ = nullptr;
    TextPane *preview_ = nullptr;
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
};

} // namespace verindo
