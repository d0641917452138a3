/*
 * Builds Japanese business text of a wanted UTF-8 size from word lists and a seeded generator, and
 * keeps a record of which names, companies and project codes went into it. TextBuilder draws one
 * sentence template after another until the byte count reaches the target, and present() notes
 * each recorded word on its way into the text. Words that do not occur are made up afterwards, at
 * least as many as the recorded ones, and freeWordsFor() mixes both kinds into one list. The text
 * depends on the order of the random draws, so reordering templates, lists or draws changes what a
 * seed gives.
 */
#include "support/text_generator.h"

#include "engine/engine.h"

#include <QSet>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace verindo::bench {

namespace {

// A small generator of our own: std's distributions differ between standard libraries.
class Random
{
public:
    // The seed is mixed into a non-zero constant; the same seed always gives the same sequence.
    explicit Random(quint32 seed) : state_(0x9E3779B97F4A7C15ULL ^ seed) {}

    quint64 next()
    {
        // splitmix64
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The bound must be above zero, as it is the divisor. The result runs from 0 to bound - 1,
    // while between() includes both ends: between(1, 9) is 1 + below(9).
    int below(int bound) { return int(next() % quint64(bound)); }
    int between(int low, int high) { return low + below(high - low + 1); }

private:
    quint64 state_;
};

// Counts the UTF-8 length without encoding the text, so that add() can keep a running total
// cheaply.
qsizetype utf8Bytes(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Each half of a surrogate pair counts 2, which makes 4 for the whole character. Otherwise
        // "A" counts 1, "¥" (U+00A5) 2 and "円" 3.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : ch.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

// Expects n to be zero or more, since a minus sign would be counted as a digit.
QString withCommas(qint64 n)
{
    QString digits = QString::number(n);
    // Works from the right, so the positions still to come are not shifted by an insertion:
    // 1234567 gets a comma at 4, then at 1, giving 1,234,567. Stopping at 0 keeps 123456 from
    // starting with a comma.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

QString fullWidth(const QString &ascii)
{
    QString wide = ascii;
    for (QChar &ch : wide) {
        // Digits map by their distance from zero, so "7" becomes U+FF17; characters other than
        // digits and commas stay as they are.
        if (ch >= u'0' && ch <= u'9')
            ch = QChar(char16_t(0xFF10 + (ch.unicode() - u'0')));
        else if (ch == u',')
            ch = QChar(char16_t(0xFF0C));
    }
    return wide;
}

// Surnames and given names combine by index into 40 * 30 = 1200 people, and the company stems and
// kinds below into 24 * 16 = 384 companies. Adding or removing an entry shifts which name an index
// stands for, and with it the contact details derived from that index.
const QStringList surnames{u"佐藤"_s, u"鈴木"_s, u"高橋"_s, u"田中"_s, u"伊藤"_s, u"渡辺"_s, u"山本"_s,
                           u"中村"_s, u"小林"_s, u"加藤"_s, u"吉田"_s, u"山田"_s, u"佐々木"_s, u"山口"_s,
                           u"松本"_s, u"井上"_s, u"木村"_s, u"林"_s, u"斎藤"_s, u"清水"_s, u"山崎"_s,
                           u"森"_s, u"池田"_s, u"橋本"_s, u"阿部"_s, u"石川"_s, u"山下"_s, u"中島"_s,
                           u"石井"_s, u"小川"_s, u"前田"_s, u"岡田"_s, u"長谷川"_s, u"藤田"_s, u"後藤"_s,
                           u"近藤"_s, u"村上"_s, u"遠藤"_s, u"青木"_s, u"坂本"_s};
const QStringList givenNames{u"太郎"_s, u"一郎"_s, u"健太"_s, u"翔太"_s, u"大輔"_s, u"直樹"_s, u"拓也"_s,
                             u"和也"_s, u"誠"_s,   u"浩"_s,   u"花子"_s, u"美咲"_s, u"陽子"_s, u"恵子"_s,
                             u"裕子"_s, u"直子"_s, u"由美"_s, u"真理"_s, u"愛"_s,   u"結衣"_s, u"蓮"_s,
                             u"悠真"_s, u"陽翔"_s, u"湊"_s,   u"凛"_s,   u"葵"_s,   u"結菜"_s, u"美月"_s,
                             u"莉子"_s, u"健一"_s};
const QStringList romaji{u"sato"_s, u"suzuki"_s, u"takahashi"_s, u"tanaka"_s, u"ito"_s, u"watanabe"_s,
                         u"yamamoto"_s, u"nakamura"_s, u"kobayashi"_s, u"kato"_s, u"yoshida"_s, u"yamada"_s};
const QStringList domains{u"example.co.jp"_s, u"sample-corp.com"_s, u"test.ne.jp"_s, u"mirai.jp"_s};
const QStringList companyStems{u"テクノ"_s,   u"サン"_s,       u"アオバ"_s,   u"ミライ"_s,   u"グローバル"_s,
                               u"ネクスト"_s, u"ハヤテ"_s,     u"ソレイユ"_s, u"アステル"_s, u"コスモ"_s,
                               u"ライト"_s,   u"フロンティア"_s, u"ユニオン"_s, u"エイト"_s,   u"ヒカリ"_s,
                               u"ワールド"_s, u"スカイ"_s,     u"オーシャン"_s, u"リード"_s, u"ブライト"_s,
                               u"ノース"_s,   u"イースト"_s,   u"セントラル"_s, u"パシフィック"_s};
const QStringList companyKinds{u"商事"_s, u"物産"_s, u"工業"_s,   u"電機"_s, u"製作所"_s, u"建設"_s,
                               u"不動産"_s, u"運輸"_s, u"食品"_s, u"化学"_s, u"印刷"_s,   u"興産"_s,
                               u"精機"_s, u"通信"_s, u"システム"_s, u"企画"_s};
const QStringList titles{u"部長"_s, u"課長"_s, u"社長"_s, u"主任"_s, u"係長"_s, u"代表"_s};
const QStringList honorifics{u"様"_s, u"さん"_s, u"氏"_s, u"先生"_s};
const QStringList labels{u"担当者"_s, u"氏名"_s, u"作成者"_s, u"申請者"_s, u"宛先"_s};
const QStringList cities{u"千代田区丸の内"_s, u"港区芝公園"_s, u"横浜市中区"_s, u"大阪市北区梅田"_s,
                         u"名古屋市中村区"_s, u"札幌市中央区"_s, u"福岡市博多区"_s, u"仙台市青葉区"_s};
const QStringList fillers{
    u"本件につきましては、引き続き社内で検討を進めてまいります。"_s,
    u"詳細は添付資料をご確認ください。"_s,
    u"ご不明な点がございましたら、お気軽にお問い合わせください。"_s,
    u"今後ともよろしくお願い申し上げます。"_s,
    u"第三条（秘密保持）甲及び乙は、本契約に関して知り得た相手方の情報を第三者に開示してはならない。"_s,
    u"会議では来期の販売計画と人員配置について意見交換を行った。"_s,
    u"次回の打ち合わせは来週水曜日の午後を予定しています。"_s,
    u"納期については、先方の事情により一週間ほど遅れる見込みです。"_s,
    u"品質管理の手順を見直し、検査項目を追加することとした。"_s,
    u"以上、取り急ぎご報告まで。"_s};
// The absent words are built from characters that no other list holds.
const QStringList rareSurnames{u"鷗野"_s, u"鶫田"_s, u"鸛山"_s, u"鵙川"_s,
                               u"鶺本"_s, u"鴫原"_s, u"鵤木"_s, u"鷭谷"_s};
const QStringList rareStems{u"ヴォルテ"_s, u"ヂェスタ"_s, u"ヴィオラ"_s, u"ヅーム"_s, u"ヴェルデ"_s};

class TextBuilder
{
public:
    TextBuilder(qsizetype targetBytes, quint32 seed, Contacts contacts)
        : random_(seed), target_(targetBytes), contacts_(contacts), prefectures_(PREFS().split(u'|'))
    {
        // Japanese text takes about three UTF-8 bytes per UTF-16 unit, so half the byte target
        // leaves room for the ASCII parts; build() gives the excess back with squeeze().
        text_.reserve(targetBytes / 2);
    }

    // The array size must match the number of templates: a slot left over would hold an empty
    // function, which throws when called. Fillers fill three of the 14 slots, so about one
    // sentence in five holds no recorded word.
    GeneratedText build()
    {
        // Braced lists evaluate left to right, so the random draws keep one order on every compiler.
        const std::array<std::function<void()>, 14> sentences{
            [&] { add({person(), pick(honorifics), u"、いつもお世話になっております。"_s}); },
            [&] {
                add({company(), u"の"_s, pick(surnames), pick(titles), u"より、見積金額"_s, money(),
                     u"のご連絡がありました。"_s});
            },
            [&] { add({pick(labels), u"："_s, person(), u"\n"_s}); },
            [&] {
                // The index is drawn once and shared, so that the name, the mobile number and the
                // e-mail address belong to the same person.
                const int p = personIndex();
                add({person(p), u"の連絡先は"_s, mobile(p), u"または"_s, email(p), u"です。"_s});
            },
            [&] {
                const int c = companyIndex();
                add({u"送付先："_s, address(c), u" "_s, company(c), u"御中\n"_s});
            },
            [&] { add({u"株式会社"_s, company(), u"との契約について、"_s, money(), u"で合意しました。"_s}); },
            [&] { add({company(), u"（株）の"_s, person(), u"さんに確認済みです。"_s}); },
            [&] { add({u"案件"_s, code(), u"の進捗は順調で、予算は"_s, money(), u"です。"_s}); },
            [&] {
                const int c = companyIndex();
                add({company(c), u"　ＴＥＬ："_s, phone(c, 0), u"　ＦＡＸ："_s, phone(c, 1), u"\n"_s});
            },
            [&] { add({u"請求額\t"_s, money(), u"\t"_s, money(), u"\n"_s}); },
            [&] { add({pick(fillers)}); },
            [&] { add({pick(fillers)}); },
            [&] { add({pick(fillers), u"\n"_s}); },
            [&] { add({u"有限会社"_s, company(), u"　"_s, person(), u"様\n"_s}); },
        };
        // Sentences are never cut, so the text may exceed the target by part of the last one. A
        // target of zero or less gives empty text.
        while (bytes_ < target_)
            sentences[size_t(random_.below(int(sentences.size())))]();
        text_.squeeze();
        return {text_, present_, absentWords()};
    }

private:
    void add(std::initializer_list<QString> pieces)
    {
        for (const QString &piece : pieces) {
            text_ += piece;
            bytes_ += utf8Bytes(piece);
        }
    }
    // Takes a braced list instead of a chain of + because the operands of + have no fixed
    // evaluation order, and the pieces often draw random numbers.
    static QString join(std::initializer_list<QString> pieces)
    {
        QString joined;
        for (const QString &piece : pieces)
            joined += piece;
        return joined;
    }
    QString pick(const QStringList &list) { return list.at(random_.below(int(list.size()))); }
    QString number(int low, int high) { return QString::number(random_.between(low, high)); }
    // Records a word at its first use and returns it unchanged, so it can wrap a piece right where
    // the sentence is built. The set makes the duplicate check quick, while the list keeps the
    // order of first appearance. Bare surnames, amounts and contact details do not pass through
    // here and so are not recorded.
    QString present(const QString &word)
    {
        if (!seen_.contains(word)) {
            seen_.insert(word);
            present_ << word;
        }
        return word;
    }
    int personIndex() { return random_.below(int(surnames.size() * givenNames.size())); }
    int companyIndex() { return random_.below(int(companyStems.size() * companyKinds.size())); }
    QString person(int p)
    {
        // The quotient picks the surname and the remainder the given name: p = 65 gives 65 / 30 =
        // 2 and 65 % 30 = 5, which is 高橋直樹.
        return present(surnames.at(p / givenNames.size()) + givenNames.at(p % givenNames.size()));
    }
    QString person() { return person(personIndex()); }
    QString company(int c)
    {
        // Split like person(), by the 16 kinds: c = 20 gives stem 1 and kind 4, サン製作所.
        return present(companyStems.at(c / companyKinds.size()) + companyKinds.at(c % companyKinds.size()));
    }
    QString company() { return company(companyIndex()); }
    QString code() { return present(join({u"PJ"_s, QString(QChar(char16_t(u'A' + random_.below(26)))), number(1000, 9999)})); }
    QString money()
    {
        static constexpr std::array<int, 4> scales{1, 10, 100, 1000};
        // Base and scale are drawn before the format is chosen, even for the 万円 case, which
        // ignores them and draws its own number. Amounts reach at most 99,999 * 1000 = 99,999,000.
        const qint64 base = random_.between(1, 99'999);
        const qint64 amount = base * scales[size_t(random_.below(int(scales.size())))];
        switch (random_.below(7)) {
        case 0:
            return u"¥"_s + withCommas(amount);
        case 1:
            return number(1, 9999) + u"万円"_s;
        case 2:
            return withCommas(amount) + u"円"_s;
        case 3:
            return u"USD "_s + withCommas(amount);
        case 4:
            return u"△"_s + withCommas(amount) + u"円"_s;
        case 5:
            return u"￥"_s + QString::number(amount);
        default:
            return fullWidth(withCommas(amount)) + u"円"_s;
        }
    }
    // Phone numbers, e-mail and postal addresses belong to a person or a company and come back with it, as in real
    // papers; with Contacts::AllDistinct every one is drawn anew.
    QString mobile(int p)
    {
        if (contacts_ == Contacts::AllDistinct)
            return join({u"090"_s, separator(), number(1000, 9999), separator(), number(1000, 9999)});
        // Multiplication and remainder come before the addition, so both groups stay within 1000
        // to 9999: p = 65 gives 3405 and 2735. As 7919 shares no factor with 9000, the last group
        // differs for each of the 1200 people.
        return u"090-%1-%2"_s.arg(1000 + p * 37 % 9000).arg(1000 + p * 7919 % 9000);
    }
    QString phone(int c, int fax)
    {
        if (contacts_ == Contacts::AllDistinct)
            return join({u"0"_s, number(3, 99), separator(), number(1000, 9999), separator(), number(1000, 9999)});
        // The remainder is taken by 8999, not 9000, to leave room for fax: 1000 + 8998 + 1 is
        // still four digits. A company's fax number is thus its telephone number plus one, as 1620
        // and 1621 for c = 20.
        return u"0%1-%2-%3"_s.arg(3 + c % 97).arg(1000 + c * 53 % 9000).arg(1000 + c * 31 % 8999 + fax);
    }
    // About one separator in eight is the long vowel mark in place of the hyphen; only the
    // AllDistinct numbers use it.
    QString separator() { return random_.below(8) == 0 ? u"ー"_s : u"-"_s; }
    QString email(int p)
    {
        if (contacts_ == Contacts::AllDistinct)
            return join({pick(romaji), u"."_s, pick(romaji), number(0, 99), u"@"_s, pick(domains)});
        // The index itself is part of the address, so no two people share one even where the
        // romaji names repeat: p = 14 starts with takahashi.suzuki14.
        return u"%1.%2%3@%4"_s.arg(romaji.at(p % romaji.size()), romaji.at(p / romaji.size() % romaji.size()))
            .arg(p)
            .arg(domains.at(p % domains.size()));
    }
    QString address(int c)
    {
        if (contacts_ == Contacts::AllDistinct) {
            return join({pick(prefectures_), pick(cities), number(1, 9), u"-"_s, number(1, 30), u"-"_s,
                         number(1, 20)});
        }
        // The block numbers keep the ranges of the drawn ones above (1 to 9, 1 to 30, 1 to 20): c
        // = 20 gives 3-21-1. Prefecture and city are picked independently, so they need not fit
        // together.
        return u"%1%2%3-%4-%5"_s.arg(prefectures_.at(c % prefectures_.size()), cities.at(c % cities.size()))
            .arg(c % 9 + 1)
            .arg(c % 30 + 1)
            .arg(c % 20 + 1);
    }
    // Call it once the text is complete, because the length of the list depends on how many words
    // were recorded. The rare names give 8 * 30 + 5 * 16 = 320 words, and at least 1000 codes
    // follow, such as QZ00042.
    QStringList absentWords() const
    {
        QStringList absent;
        for (const QString &surname : rareSurnames)
            for (const QString &given : givenNames)
                absent << surname + given;
        for (const QString &stem : rareStems)
            for (const QString &kind : companyKinds)
                absent << stem + kind;
        // The text's codes all start with PJ; these never occur.
        for (int n = 0; absent.size() < present_.size() || n < 1000; ++n)
            absent << u"QZ%1"_s.arg(n, 5, 10, QChar(u'0'));
        return absent;
    }

    Random random_;
    qsizetype target_;
    Contacts contacts_;
    QStringList prefectures_;
    qsizetype bytes_ = 0;
    QString text_;
    QStringList present_;
    QSet<QString> seen_;
};

} // namespace

GeneratedText generateJapaneseText(qsizetype targetUtf8Bytes, quint32 seed, Contacts contacts)
{
    return TextBuilder(targetUtf8Bytes, seed, contacts).build();
}

// Alternates present and absent words, starting with a present one: a count of 5 gives three
// present and two absent. When one list runs out the other goes on alone, and when both do the
// result is shorter than count.
QStringList freeWordsFor(const GeneratedText &generated, int count)
{
    QStringList words;
    for (qsizetype i = 0; words.size() < count; ++i) {
        const bool anyLeft = i < generated.presentWords.size() || i < generated.absentWords.size();
        if (!anyLeft)
            break;
        if (i < generated.presentWords.size())
            words << generated.presentWords.at(i);
        // The size is checked again because the present word just added may have filled an odd
        // count.
        if (words.size() < count && i < generated.absentWords.size())
            words << generated.absentWords.at(i);
    }
    return words;
}

} // namespace verindo::bench
