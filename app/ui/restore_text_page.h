#pragma once

#include "ui/highlight_navigation.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace verindo {

class Dialogs;
class KeyManager;
class MapColumn;
class MaskingEngine;
class RestoreKeyBar;
class TextPane;
class ViewTags;

// The text-restore page of the restore tab: the pasted AI answer in the input pane, its restored
// text in the read-only output pane, each with a map column, the two scrolling together by share
// of their content, and the action row "復号実行 →", "コピー", "テキストで保存" with its status.
class RestoreTextPage : public QWidget
{
    Q_OBJECT

public:
    // engine, key_mgr, dialogs and keys (the key file bar) outlive the page.
    RestoreTextPage(MaskingEngine &engine, KeyManager &key_mgr, Dialogs &dialogs, RestoreKeyBar &keys,
                    QWidget *parent = nullptr);

    // Restores the input pane's text (trailing white space dropped) with the selected key file
    // into the output pane, tags every token the key leaves in red and reports the count of
    // those in the status. No usable key: the key bar's message. Empty text: a warning. A key
    // file that cannot be read: an error box; the output keeps what it showed.
    void do_dec_text();
    // Puts the output's text, trailing white space dropped, on the clipboard (also when empty).
    void copy_dec();
    // Asks for a .txt file and writes the output's text there (UTF-8, no byte-order mark, no
    // final line end, CR LF on Windows), atomically. Empty output: nothing at all. Cancel:
    // nothing. A write failure: an error box; the status stays.
    void save_dec();
    // Asks for a text file and puts its text (UTF-8 with or without byte-order mark, else cp932)
    // into the input pane. Neither encoding fits: "文字コードを判別できませんでした". Another
    // read failure: an error box. The pane is unchanged after any failure.
    void open_dec_text_file();

    // Retags every token of the input pane and redraws the input map from its current text.
    void draw_dec_in_map();
    // Redraws the output map from the red-tagged ranges of the output pane.
    void draw_dec_out_map();

    // The tagged ranges: tokens of the input pane, unresolved tokens of the output pane.
    QList<TextRange> dec_token_ranges() const;
    QList<TextRange> missed_ranges() const;

    TextPane *dec_input() const { return dec_input_; }
    TextPane *dec_output() const { return dec_output_; }
    MapColumn *dec_in_column() const { return in_column_; }
    MapColumn *dec_out_column() const { return out_column_; }
    QLabel *dec_status() const { return dec_status_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build_dec_text();
    QWidget *build_input_pane();
    QWidget *build_output_pane();
    QWidget *buildActionRow();
    void setup_dec_scroll_sync();
    void on_dec_input_change();

    MaskingEngine &engine_;
    KeyManager &key_mgr_;
    Dialogs &dialogs_;
    RestoreKeyBar &keys_;

    TextPane *dec_input_ = nullptr;
    TextPane *dec_output_ = nullptr;
    MapColumn *in_column_ = nullptr;
    MapColumn *out_column_ = nullptr;
    ViewTags *in_tags_ = nullptr;
    ViewTags *out_tags_ = nullptr;
    // The input's next redraw, due 120 ms after the first change it covers.
    QTimer *in_map_timer_ = nullptr;
    QLabel *dec_status_ = nullptr;
    QWidget *inp_bar_ = nullptr;
    QWidget *right_spacer_ = nullptr;
    // True only while one pane is moving the other, so the move does not come back.
    bool lock_ = false;
};

} // namespace verindo
