#include "engine/name_column_rules.h"

#include "engine/text_rules.h"

#include <array>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

QSet<QString> wordSet(const QString &spaceSeparated)
{
    const QStringList words = spaceSeparated.split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(words.cbegin(), words.cend());
}

bool containsAny(const QString &text, const QSet<QString> &keywords)
{
    for (const QString &keyword : keywords) {
        if (text.contains(keyword))
            return true;
    }
    return false;
}

// A view of the first n code points as a QString without copying, for a set lookup.
// Valid only while text lives.
QString leadingCodePoints(const QString &text, qsizetype n)
{
    qsizetype i = 0;
    for (qsizetype count = 0; count < n; ++count) {
        if (i >= text.size())
            return QString();
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    }
    return QString::fromRawData(text.constData(), i);
}

bool isPlaceholder(const QString &stripped)
{
    static const QSet<QString> placeholders = { u"None"_s, u"-"_s, u"\uFF0D"_s, u"\u2014"_s, u"N/A"_s };
    return stripped.isEmpty() || placeholders.contains(stripped);
}

// The prefix test: the first 3, then the first 2 code points form a surname.
bool startsWithSurname(const QString &stripped)
{
    for (qsizetype length : { 3, 2 }) {
        const QString prefix = leadingCodePoints(stripped, length);
        if (!prefix.isNull() && SURNAMES().contains(prefix))
            return true;
    }
    return false;
}

// A letter of the categories Lu, Ll, Lt and Lo. Modifier letters (Lm) do not count: ー, ｰ and the
// iteration marks are among them, and a lone ー is how a blank is often typed in a Japanese table.
bool holdsLetter(const QString &text)
{
    for (char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Other:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool matchesWhole(const QRegularExpression &pattern, const QString &text) { return pattern.match(text).hasMatch(); }

// The header keywords of one kind: compared with the whole header, or searched for anywhere in it.
struct HeaderKeywords
{
    QString kind;
    bool whole = false;
    QSet<QString> words;
};

// Tried in order: the exact given-name test comes first, so 下の名前 is not taken for 名前.
const std::array<HeaderKeywords, 4> &headerKeywords()
{
    static const std::array<HeaderKeywords, 4> table = {{
        // given names
        {u"givenname"_s, true, wordSet(u"名 下の名前 firstname FirstName givenname GivenName"_s)},
        // full names, then the people a form names (担当者, 申請者 ...): one kind for both
        {u"fullname"_s, false,
         wordSet(u"氏名 名前 お名前 姓名 フルネーム Name name FullName fullname "
                 u"担当者 担当 代表者 作成者 記入者 申請者 報告者 差出人 宛先 宛名 署名 連絡先担当"_s)},
        // surnames
        {u"surname"_s, false, wordSet(u"姓 名字 苗字 surname LastName lastname FamilyName familyname"_s)},
        // readings in kana
        {u"kana"_s, false, wordSet(u"フリガナ ふりがな カナ かな ヨミ ヨミガナ 読み 読み仮名 よみがな"_s)},
    }};
    return table;
}

} // namespace

const QSet<QString> &SURNAMES()
{
    static const QSet<QString> surnames = [] {
        QSet<QString> all;
        const QString byLength[] = {
            // one character
            u"中 井 北 南 原 吉 堀 大 山 岸 島 川 木 本 村 東 松 林 森 橋 清 渡 田 石 藤 西 谷 辺 辻 野 鈴 関"_s,
            // two characters
            u"アベ 三宅 三木 三浦 上田 上野 中井 中尾 中山 中岡 中島 中嶋 中川 中村 中沢 中田 中野 丸山 久保 井上 "
            u"今井 今村 今野 伊藤 佐伯 佐嶋 佐藤 佐野 内山 内田 前川 前田 加藤 北山 北川 北村 千葉 原口 原田 古川 "
            u"古田 吉原 吉岡 吉川 吉村 吉沢 吉田 吉野 向井 和田 土井 土屋 坂上 坂井 坂本 坂田 堀内 堀田 塚本 増田 "
            u"大塚 大島 大村 大西 大谷 大野 太田 奥山 奥村 奥田 守屋 安田 安藤 宮下 宮崎 宮川 宮本 宮田 富田 寺本 "
            u"寺田 小寺 小山 小島 小川 小松 小林 小池 小泉 小野 山下 山中 山内 山北 山口 山城 山岡 山岸 山崎 山形 "
            u"山本 山村 山田 山野 岡崎 岡本 岡田 岡野 岩崎 岩田 島崎 島田 川原 川口 川島 川崎 川本 川村 工藤 平井 "
            u"平岡 平木 平田 平野 後藤 成田 戸田 斉藤 斎藤 新井 星野 服部 木下 木村 本田 本間 杉山 杉田 村上 村岡 "
            u"村松 村田 松下 松井 松尾 松岡 松島 松川 松本 松田 松野 柳沢 柴田 栗原 根本 桑田 桜井 森下 森島 森川 "
            u"森田 横井 横尾 横山 横田 橋本 橋爪 武田 武石 水野 永井 永田 江口 池田 沢口 沢田 河合 河野 浅野 浜口 "
            u"浜田 深川 深田 清水 清田 清野 渡辺 渡部 滝沢 瀬戸 熊田 熊谷 片山 牧野 田中 田口 田島 田所 田村 田辺 "
            u"白井 白石 相良 真田 石井 石川 石橋 石田 磯部 福原 福島 福田 秋山 竹下 竹内 竹田 細川 荒井 荒木 菅原 "
            u"菊地 菊池 萩原 藤井 藤原 藤岡 藤本 藤田 西尾 西山 西岡 西島 西川 西本 西村 西沢 西浜 西田 角田 谷口 "
            u"谷川 豊田 辻本 近藤 遠藤 酒井 野上 野口 野崎 野村 野田 金子 金田 鈴木 鎌田 長島 長田 長谷 関口 阿部 "
            u"青山 青木 須藤 飯塚 飯田 馬場 高山 高島 高木 高橋 高瀬 高田 黒岩 黒川 黒田 齊藤"_s,
            // three characters
            u"イトウ カトウ サトウ スズキ タナカ ヤマダ ヨシダ 久保田 佐々木 佐久間 大久保 長谷川"_s,
            // four characters
            u"コバヤシ サカモト タカハシ ナカムラ ヤマモト ワタナベ"_s,
        };
        for (const QString &group : byLength)
            all.unite(wordSet(group));
        return all;
    }();
    return surnames;
}

const QRegularExpression &RE_KANA_NAME()
{
    // あ-ん, ゛゜, ァ-ン, ・, ー, ヴ and white space (U+3000 among it).
    static const QRegularExpression pattern(
        u"\\A[\\x{3042}-\\x{3093}\\x{309B}\\x{309C}\\x{30A1}-\\x{30F3}\\x{30FB}\\x{30FC}\\x{30F4}"_s
            + whiteSpaceClassBody() + u"]{2,12}\\z"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &RE_KANJI_SHORT()
{
    // CJK unified ideographs and hiragana ぁ-ん; 々 and the extension blocks stay outside.
    static const QRegularExpression pattern(
        u"\\A[\\x{4E00}-\\x{9FFF}\\x{3041}-\\x{3093}]{1,4}\\z"_s, QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString header_type(const QString &text)
{
    const QString t = stripText(text);
    if (t.isEmpty())
        return QString();
    for (const HeaderKeywords &keywords : headerKeywords()) {
        if (keywords.whole ? keywords.words.contains(t) : containsAny(t, keywords.words))
            return keywords.kind;
    }
    return QString();
}

bool is_hit(const QString &text, const QString &htype)
{
    const QString t = stripText(text);
    if (isPlaceholder(t))
        return false;
    if (htype == u"fullname")
        return startsWithSurname(t);
    if (htype == u"surname")
        return SURNAMES().contains(t) || startsWithSurname(t);
    if (htype == u"givenname")
        return matchesWhole(RE_KANJI_SHORT(), t);
    if (htype == u"kana")
        return matchesWhole(RE_KANA_NAME(), t);
    return false;
}

double hit_rate(const QStringList &cells, const QString &htype)
{
    qsizetype valid = 0;
    qsizetype hits = 0;
    for (const QString &cell : cells) {
        const QString t = stripText(cell);
        if (t.isEmpty() || t == u"None")
            continue;
        ++valid;
        if (is_hit(cell, htype))
            ++hits;
    }
    return valid == 0 ? 0.0 : double(hits) / double(valid);
}

bool is_candidate(const QString &stripped)
{
    // A placeholder or a number in a name column is no name: proposed, it would be masked in every
    // heading and date of the document (見積書 2024 with "0" taken).
    return !isPlaceholder(stripped) && holdsLetter(stripped);
}

} // namespace verindo
