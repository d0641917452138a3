/*
 * Fills the About page with one fixed text shown in a single pane. The constructor names the page
 * and hands over to the build step, which creates the pane, gives it the text and closes it to
 * editing, all before the constructor returns. Nothing is read from settings or disk, so changing
 * what the page says means changing the literal and rebuilding.
 */
#include "ui/about_tab.h"

#include "ui/text_pane.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace verindo {

// The compiler joins the adjacent literals into one before the closing _s makes a QString of it,
// so a line breaks only where \n is written: leaving one out runs two lines together. The version
// is spelled out here and again in the window title set by App, so the two have to be changed
// together.
const QString AboutTab::ABOUT_TEXT = u"Verindo\n"
                                     "バージョン 1.0\n"
                                     "\n"
                                     "■ このツールについて\n"
                                     "ChatGPT・Claude・GeminiなどのAIに文書を読み込ませる際、氏名・企業名・金額・電話番号・メールアドレスなどの機密情報をそのまま送ってしまう不安を解消するためのツールです。\n"
                                     "文書内の機密情報を「仮名（≪仮N-001≫など）」に置き換えてからAIに渡し、AIの回答は仮名のままなので安心して確認・共有でき、最後にこのツールで元の情報へ復号できます。\n"
                                     "\n"
                                     "本ツールは完全ローカルで動作し、インターネット（Web）には一切接続しません。入力したファイルの内容や仮名化のキー情報が外部に送信されることはありません。\n"
                                     "\n"
                                     "本ツールはあくまでセキュリティ確保を補助するためのものであり、機密情報の検出・変換を完全に保証するものではありません。仮名化のもれや誤検出が起こる可能性があるため、AIに送信する前には必ずご自身の目で内容を確認してください。\n"
                                     "\n"
                                     "■ 使い方\n"
                                     "1.「仮名化」タブでファイルを開く（txt / csv / docx / xlsx / pptx / pdf に対応）\n"
                                     "2. 変換したい項目にチェック、または自由入力欄に単語を入力\n"
                                     "3.「仮名化実行」で変換 →「テキストで保存」で仮名化ファイルとキーファイルを保存\n"
                                     "4. 仮名化されたテキストをAIに貼り付けて質問\n"
                                     "5. AIの回答を「復号」タブに貼り付けて復号実行 → 元の情報に戻して確認\n"
                                     "\n"
                                     "■「元の形式で保存」機能について\n"
                                     "csv / docx / xlsx / pptx は、書式を保ったまま元のファイル形式で仮名化保存することもできます（「元の形式で保存」ボタン）。\n"
                                     "\n"
                                     "■ ご利用にあたって\n"
                                     "\n"
                                     "\n"
                                     "・本ツールの利用によって生じたいかなる損害についても、作成者は責任を負いかねます。ご自身の判断・責任にてご利用ください\n"
                                     "・本ツールはコード署名（デジタル署名）を行っていない未署名の実行ファイルです。そのため初回起動時にWindows SmartScreenやウイルス対策ソフトが警告を表示することがあります。安全なファイルですので「詳細情報」→「実行」を選んで起動してください\n"
                                     "\n"
                                     "■ 配布元\n"
                                     "Quorrow\n"
                                     "https://quorrow.example/\n"
                                     "\n"
                                     "■ 制作\n"
                                     "Tavix\n"
                                     "https://tavix.example/\n"
                                     "\n"
                                     "■ お問い合わせ\n"
                                     "contact@tavix.example\n"_s;

AboutTab::AboutTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"aboutTab"_s);
    build_about_tab();
}

// Meant to run once, from the constructor: a widget holds one layout, so on a second run Qt would
// refuse the new one, and text_ would move to a second pane. Until it has run, text() returns
// null.
void AboutTab::build_about_tab()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    // The page is the pane's parent and deletes it, so text_ is a plain pointer that must not be
    // deleted separately.
    text_ = new TextPane(0, this);
    text_->setObjectName(u"aboutText"_s);
    text_->setPlainText(ABOUT_TEXT);
    text_->makeReadOnlyForUser();
    // As the layout's only item, the pane takes all the room inside the 12-pixel margins and
    // follows the page's size.
    layout->addWidget(text_);
}

} // namespace verindo
