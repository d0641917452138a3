// Opening a document in the masking tab, and the two name-detection switches.
#include "ui/mask_tab.h"

#include "documents/readers.h"
#include "documents/table_analyzer.h"
#include "engine/background.h"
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
        // reading, on its own copy of the path; a read that fails leaves it to finish by itself.
        std::future<QStringList> table_names = inBackground([path] { return analyze_file(path); });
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
        unticked_names_.clear();
        unticked_companies_.clear();
        // The values and the names of the new text are found while the preview takes it in: each
        // takes long for a large document, and none needs another.
        std::future<QList<TextRange>> values =
                inBackground([text, options = options()] { return pattern_spans(text, options); });
        const auto detection = [&text](bool on, QStringList (*detect)(const QString &)) {
            return on ? inBackground([text, detect] { return detect(text); })
                      : std::async(std::launch::deferred, [] { return QStringList(); });
        };
        std::future<QStringList> names = detection(opt_name_->isChecked(), &detect_names);
        std::future<QStringList> companies = detection(opt_company_->isChecked(), &detect_companies);
        show_preview_text(original_text_);

        table_names_ = table_names.get();
        names_detected_ = opt_name_->isChecked();
        companies_detected_ = opt_company_->isChecked();
        refill_names(names.get());
        refill_companies(companies.get());
        const QString n = with_thousands(codePointLength(original_text_));
        if (!table_names_.isEmpty()) {
            status_->setText(n + u" 文字を読み込み。表から氏名候補 "_s + QString::number(table_names_.size())
                             + u" 件を自動検出しました。"_s);
        } else {
            status_->setText(n + u" 文字を読み込みました"_s);
        }
        // One pass, once the candidate lists are final. The preview holds the text as read unless
        // it made paragraph breaks of other characters (a carriage return, U+2029): then the
        // patterns found in the text do not fit and the pass finds them again in the preview's.
        highlighter_.prime(text, options(), values.get());
        apply_highlights();
    });
}

void MaskTab::refill_names(const QStringList &detected)
{
    name_cands_->set_candidates(distinct_sorted(table_names_ + detected), unticked_names_);
}

void MaskTab::refill_companies(const QStringList &detected)
{
    co_cands_->set_candidates(distinct_sorted(detected), unticked_companies_);
}

void MaskTab::detect_names_now()
{
    names_detected_ = opt_name_->isChecked();
    refill_names(names_detected_ && !original_text_.isEmpty() ? detect_names(original_text_) : QStringList());
}

void MaskTab::detect_companies_now()
{
    companies_detected_ = opt_company_->isChecked();
    refill_companies(companies_detected_ && !original_text_.isEmpty() ? detect_companies(original_text_)
                                                                      : QStringList());
}

void MaskTab::on_detect_name()
{
    guarded(dialogs_, [this] {
        detect_names_now();
        apply_highlights();
    });
}

void MaskTab::on_detect_company()
{
    guarded(dialogs_, [this] {
        detect_companies_now();
        apply_highlights();
    });
}

void MaskTab::follow_switches()
{
    guarded(dialogs_, [this] {
        if (opt_name_->isChecked() != names_detected_)
            detect_names_now();
        if (opt_company_->isChecked() != companies_detected_)
            detect_companies_now();
        apply_highlights();
    });
}

void MaskTab::on_candidate_toggled(QSet<QString> &unticked, const QString &name, bool checked)
{
    if (checked)
        unticked.remove(name);
    else
        unticked.insert(name);
    apply_highlights();
}

} // namespace verindo
