// Opening a document in the masking tab, and the two name-detection switches.
#include "ui/mask_tab.h"

#include "documents/readers.h"
#include "documents/table_analyzer.h"
#include "engine/engine.h"
#include "engine/text_rules.h"
#include "ui/candidate_list.h"
#include "ui/dialogs.h"
#include "ui/detected_spans.h"
#include "ui/error_guard.h"
#include "ui/text_pane.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QSet>

#include <algorithm>
#include <future>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// n in decimal with a comma between groups of three digits: 1,234,567.
QString with_thousands(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

// Order by Unicode code point. UTF-16 order differs from it only where a surrogate (a code point
// above U+FFFF) meets a unit from U+E000 to U+FFFF.
bool code_point_less(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        const bool xSurrogate = QChar::isSurrogate(x);
        const bool ySurrogate = QChar::isSurrogate(y);
        if (xSurrogate != ySurrogate && (x >= 0xE000 || y >= 0xE000))
            return !xSurrogate;
        return x < y;
    }
    return a.size() < b.size();
}

// The distinct names of found, in code-point order.
QStringList distinct_sorted(const QStringList &found)
{
    const QSet<QString> distinct(found.cbegin(), found.cend());
    QStringList names(distinct.cbegin(), distinct.cend());
    std::sort(names.begin(), names.end(), code_point_less);
    return names;
}

} // namespace

void MaskTab::open_file()
{
    guarded(dialogs_, [this] {
        const QString path = dialogs_.openFile(
            {{u"対応ファイル"_s,
              {u"*.txt"_s, u"*.csv"_s, u"*.docx"_s, u"*.xlsx"_s, u"*.xls"_s, u"*.pptx"_s, u"*.pdf"_s}},
             {u"すべて"_s, {u"*.*"_s}}});
        if (path.isEmpty())
            return;
        // The table analysis reads the file on its own and changes nothing: it runs beside the
        // reading. Leaving this block waits for it.
        std::future<QStringList> table_names = std::async(std::launch::async, [path] { return analyze_file(path); });
        QString text;
        // Nothing changes before the text is in hand: a document that cannot be read leaves the tab
        // entirely with the previous one, so a later save cannot pair its file with another's text.
        if (!guarded(dialogs_, [&] { text = read_file(path); }, u"読み込みエラー"_s))
            return;

        src_file_ = path;
        lbl_file_->setText(QFileInfo(path).fileName());
        original_text_ = text;
        masked_text_.clear();
        word_excludes_.clear();
        // The values of the new text are found while the preview takes it in: both take long for a
        // large document, and neither needs the other.
        std::future<QList<TextRange>> values =
            std::async(std::launch::async, [text, options = options(), words = get_free_words()] {
                return verindo::detected_ranges(text, options, words, {});
            });
        show_preview_text(original_text_);
        name_cands_->clear();
        co_cands_->clear();

        const QStringList names = table_names.get();
        const QString n = with_thousands(codePointLength(original_text_));
        if (!names.isEmpty()) {
            name_cands_->set_candidates(names);
            status_->setText(n + u" 文字を読み込み。表から氏名候補 "_s + QString::number(names.size())
                             + u" 件を自動検出しました。"_s);
        } else {
            status_->setText(n + u" 文字を読み込みました"_s);
        }
        // One pass, once the candidate lists are final. The preview holds the text as read unless
        // it made paragraph breaks of other characters (a carriage return, U+2029): then the
        // positions found in the text do not fit and the pass runs on the preview's own text.
        QList<TextRange> found = values.get();
        if (document_text(*preview_->document()) == text) {
            found += verindo::detected_ranges(text, {}, name_cands_->get_selected(), {});
            show_ranges(found, {});
        } else {
            apply_highlights();
        }
    });
}

void MaskTab::fill_detected(CandidateList *list, bool on, QStringList (*detect)(const QString &))
{
    guarded(dialogs_, [&] {
        if (on && !original_text_.isEmpty())
            list->set_candidates(distinct_sorted(detect(original_text_)));
        else
            list->clear();
        apply_highlights();
    });
}

void MaskTab::on_detect_name()
{
    fill_detected(name_cands_, opt_name_->isChecked(), &detect_names);
}

void MaskTab::on_detect_company()
{
    fill_detected(co_cands_, opt_company_->isChecked(), &detect_companies);
}

} // namespace verindo
