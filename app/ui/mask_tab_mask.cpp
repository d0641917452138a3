// Masking the open document, saving the result with its key file, and going back.
#include "ui/mask_tab.h"

#include "documents/file_io.h"
#include "documents/file_masker.h"
#include "documents/key_manager.h"
#include "documents/readers.h"
#include "documents/text_codec.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/text_rules.h"
#include "ui/candidate_list.h"
#include "ui/detected_spans.h"
#include "ui/dialogs.h"
#include "ui/error_guard.h"
#include "ui/text_pane.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <future>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

const QString warningTitle = u"警告"_s;
const QString notMasked = u"先に「仮名化実行」を押してください"_s;
const QString noDocument = u"ファイルを開いてください"_s;

// The name proposed for a masked output of the document named stem: a file name can hold a value
// too, and the output is meant to be handed on.
QString masked_name(const QString &stem, const Mapping &mapping, const QString &ext)
{
    return u"仮名_"_s + file_masker::rep(stem, mapping).first + ext;
}

} // namespace

namespace {

// The values as bullet lines, all of them: the box scrolls. A value read over a border of cells or paragraphs
// shows its tabs and line breaks as " / ", so that each stays on one line.
QString bulletList(const QStringList &values)
{
    QString list;
    for (QString value : values) {
        value.replace(u'\t', u" / "_s).replace(u'\n', u" / "_s).replace(u'\v', u" / "_s);
        list += u"・"_s + value + u'\n';
    }
    return list;
}

// Alt+A presses it from the keyboard.
const QString addAndMask = u"すべて「自由入力」に追加して仮名化(&A)"_s;

} // namespace

QString MaskTab::unmasked_notice(const QStringList &unmasked)
{
    return u"\n\n注意：このファイルには、プレビューに表示されない場所（ヘッダー、フッター、コメント、"
           u"プロパティなど）に、仮名化されていない値がまだ残っています：\n"_s
           + bulletList(unmasked) + u"これらの値を「自由入力」に追加して「仮名化実行」を押し、もう一度保存してください。"_s;
}

QString MaskTab::unplaced_notice(const QStringList &unplaced)
{
    return u"\n\n注意：次の値は、プレビューではセル・段落・図形の境目をまたいで見つかったため、このファイルでは"
           u"仮名化できず、元のまま残っています：\n"_s
           + bulletList(unplaced)
           + u"境目の前後の部分をそれぞれ「自由入力」に追加して「仮名化実行」を押し、もう一度保存してください。"_s;
}

QString MaskTab::copy_notices(const MaskedCopy &copy)
{
    QString text;
    if (!copy.unplaced.isEmpty()) {
        QStringList pieces;
        for (const QStringList &held : copy.unplaced)
            pieces.append(held.join(u'\t'));
        text += unplaced_notice(pieces);
    }
    if (!copy.unmasked.isEmpty())
        text += unmasked_notice(copy.unmasked);
    if (!copy.numbers.isEmpty()) {
        QStringList cells;
        for (const KeptNumber &number : copy.numbers)
            cells.append(number.sheet + u'!' + number.cell + u' ' + number.value);
        text += u"\n\n注意：次の数値のセルは、仮名化する値と同じ数値ですが、元のまま残っています：\n"_s + bulletList(cells)
                + u"数式が計算できるように、数値のセルは仮名化しません。"_s;
    }
    if (!copy.people.isEmpty()) {
        text += u"\n\n注意：このファイル自体が、次の人の名前を仮名化されないまま記録しています："_s;
        QString field;
        for (const FilePerson &person : copy.people) {
            if (person.field != field) {
                field = person.field;
                text += u"\n【"_s + field + u"】"_s;
            }
            text += u"\n・"_s + person.name;
        }
    }
    for (const auto &[name, token] : copy.sheetNames) {
        text += u"\n\nシート名「"_s + name + u"」は、仮名に置き換えると長すぎるか他のシート名と重なるため、"_s
                + u"全体を一つの仮名 "_s + token + u" にしました（キーファイルで元に戻せます）。"_s;
    }
    if (!copy.unchecked.isEmpty()) {
        text += u"\n\n注意：保存したファイルに残る人名や埋め込みオブジェクトを確かめられませんでした：\n"_s
                + copy.unchecked;
    }
    if (!copy.objects.isEmpty()) {
        text += u"\n\n次の埋め込みオブジェクトは読み取れないため、中の文字は確かめられず、そのまま残っています："_s;
        for (const UnreadObject &object : copy.objects)
            text += u"\n・"_s + object.part + u"（"_s + object.kind + u"）"_s;
    }
    return text;
}

QStringList MaskTab::words_to_add(const MaskedCopy &copy)
{
    QStringList words;
    for (const QStringList &held : copy.unplaced)
        words += held;
    // A value found over the border of two texts cannot be a free word whole: its pieces can, all but lone
    // characters, which would mask every occurrence of that character.
    for (const QString &value : copy.unmasked) {
        for (const QString &piece : valuePieces(value)) {
            if (codePointLength(piece) > 1)
                words.append(piece);
        }
    }
    for (const FilePerson &person : copy.people)
        words.append(person.name);
    words.removeDuplicates();
    return words;
}

void MaskTab::add_and_mask(const QStringList &words)
{
    QStringList free = get_free_words();
    for (const QString &word : words) {
        if (!free.contains(word))
            free.append(word);
    }
    set_free_words(free);
    // Only a masking that went through is one click from saving the copy again.
    if (!do_mask())
        return;
    if (auto *save = findChild<QPushButton *>(u"saveOriginalButton"_s))
        save->setFocus();
    status_->setText(status_->text() + u"　「元の形式で保存」でもう一度保存してください"_s);
}

bool MaskTab::do_mask()
{
    bool masked_all = false;
    guarded(dialogs_, [this, &masked_all] {
        if (original_text_.isEmpty()) {
            dialogs_.warning(warningTitle, noDocument);
            return;
        }
        const QStringList confirmed = name_cands_->get_selected() + co_cands_->get_selected();
        const QStringList free_words = get_free_words() + confirmed;
        // Every occurrence of an excluded word is kept out of the engine's reach, so it comes back
        // exactly, whatever a pattern or a free word would have matched there.
        std::vector<TextSpan> kept;
        for (const TextRange &range : word_occurrences(original_text_, word_excludes_))
            kept.push_back({range.start, range.end});
        const QString masked = engine_.mask_text(original_text_, options(), free_words, kept);
        masked_text_ = masked;
        const qsizetype count = engine_.get_mapping().size();
        // The tokens are found while the preview takes the text in. The preview keeps every
        // position (a carriage return becomes a line break of the same length); should its length
        // differ all the same, the pass runs on its own text.
        std::future<QList<TextRange>> tokens =
            inBackground([masked] { return token_ranges(masked); });
        show_preview_text(masked_text_);
        if (preview_->document()->characterCount() - 1 == masked.size())
            show_ranges({}, tokens.get());
        else
            apply_highlights();
        status_->setText(u"仮名化完了："_s + QString::number(count) + u" 件を変換しました"_s);
        masked_all = true;
    });
    return masked_all;
}

QString MaskTab::save_key_for(const QString &written, const QString &what, const QString &stem,
                              const Mapping &mapping)
{
    QString reason;
    try {
        return key_mgr_.save_key(mapping, stem);
    } catch (const Error &e) {
        reason = e.message();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    // The output is on disk but useless without its key: the user must hear exactly that.
    throw Error(what + u"は保存しましたが、キーファイルを保存できませんでした。\n"_s
                + u"キーファイルがないと、この"_s + what
                + u"は元に戻せません。キーフォルダを確かめてから、もう一度保存してください。\n\n保存したファイル:\n"_s
                + written + u"\n\n"_s + reason);
}

void MaskTab::save_masked()
{
    guarded(dialogs_, [this] {
        if (masked_text_.isEmpty()) {
            dialogs_.warning(warningTitle, notMasked);
            return;
        }
        const QString stem = src_file_ ? pathStem(*src_file_) : u"仮名化"_s;
        const QString path = dialogs_.saveFile({{u"テキストファイル"_s, {u"*.txt"_s}}}, u".txt"_s,
                                               masked_name(stem, engine_.get_mapping(), u".txt"_s));
        if (path.isEmpty())
            return;
        // Written over its source, the document the masking came from would be lost.
        if (src_file_)
            refuseSameFile(*src_file_, path);
        QString text = masked_text_;
#ifdef Q_OS_WIN
        text = withCrLf(text);
#endif
        writeFileAtomically(path, text.toUtf8());
        const QString key_path = save_key_for(path, u"仮名化テキスト"_s, stem, engine_.get_mapping());
        status_->setText(u"保存完了  キー："_s + QFileInfo(key_path).fileName());
        dialogs_.information(u"保存完了"_s, u"仮名化テキスト:\n"_s + path + u"\n\nキーファイル:\n"_s
                                                 + QDir::toNativeSeparators(key_path));
    });
}

void MaskTab::save_masked_original_format()
{
    guarded(dialogs_, [this] {
        if (masked_text_.isEmpty()) {
            dialogs_.warning(warningTitle, notMasked);
            return;
        }
        if (!src_file_) {
            dialogs_.warning(warningTitle, noDocument);
            return;
        }
        const QString ext = pathSuffix(QFileInfo(*src_file_).fileName());
        static const QStringList supported{u".csv"_s, u".docx"_s, u".xlsx"_s, u".xls"_s, u".pptx"_s};
        if (!supported.contains(ext)) {
            dialogs_.warning(warningTitle, u"この形式（"_s + ext
                                               + u"）は「元の形式で保存」に対応していません。\n対応形式：csv / docx / "
                                                 u"xlsx / pptx\n「テキストで保存」をご利用ください。"_s);
            return;
        }
        const QString stem = pathStem(*src_file_);
        const QString path = dialogs_.saveFile({{ext + u" ファイル"_s, {u"*"_s + ext}}}, ext,
                                               masked_name(stem, engine_.get_mapping(), ext));
        if (path.isEmpty())
            return;
        const MaskedCopy copy = maskCopy(*src_file_, path, engine_.get_mapping());
        Mapping mapping = engine_.get_mapping();
        for (const auto &[name, token] : copy.sheetNames)
            mapping.insert(name, token);
        const QString key_path = save_key_for(path, u"仮名化ファイル"_s, stem, mapping);
        status_->setText(u"保存完了（"_s + QString::number(copy.shown) + u" 件）  キー："_s
                         + QFileInfo(key_path).fileName());
        const QString message = u"仮名化ファイル:\n"_s + path + u"\n\nキーファイル:\n"_s
                                + QDir::toNativeSeparators(key_path);
        const QString notices = copy_notices(copy);
        if (notices.isEmpty()) {
            dialogs_.information(u"保存完了"_s, message);
            return;
        }
        const QStringList words = words_to_add(copy);
        if (dialogs_.report(u"保存完了"_s, message + notices, words.isEmpty() ? QString() : addAndMask))
            add_and_mask(words);
    });
}

void MaskTab::reset_mask()
{
    guarded(dialogs_, [this] {
        if (original_text_.isEmpty())
            return;
        masked_text_.clear();
        word_excludes_.clear();
        set_preview(original_text_);
        engine_.reset();
        status_->setText(u"リセットしました"_s);
    });
}

} // namespace verindo
