#include "support/text_generator.h"

#include "engine/engine.h"

#include <QSet>

#include <array>
#include <functional>

namespace verindo::bench {

namespace {

// A small generator of our own: std's distributions differ between standard libraries.
class Random
{
public:
    explicit Random(quint32 seed) : state_(0x9E3779B97F4A7C15ULL ^ seed) {}

    quint64 next()
    {
        // splitmix64
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int bound) { return int(next() % quint64(bound)); }
    int between(int low, int high) { return low + below(high - low + 1); }

private:
    quint64 state_;
};

qsizetype utf8Bytes(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : ch.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

QString withCommas(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

QString fullWidth(const QString &ascii)
{
    QString wide = ascii;
    for (QChar &ch : wide) {
        if (ch >= u'0' && ch <= u'9')
            ch = QChar(char16_t(0xFF10 + (ch.unicode() - u'0')));
        else if (ch == u',')
            ch = QChar(char16_t(0xFF0C));
    }
    return wide;
}

const QStringList surnames{u"佐藤"_qs, u"鈴木"_qs, u"高橋"_qs, u"田中"_qs, u"伊藤"_qs, u"渡辺"_qs, u"山本"_qs,
                           u"中村"_qs, u"小林"_qs, u"加藤"_qs, u"吉田"_qs, u"山田"_qs, u"佐々木"_qs, u"山口"_qs,
                           u"松本"_qs, u"井上"_qs, u"木村"_qs, u"林"_qs, u"斎藤"_qs, u"清水"_qs, u"山崎"_qs,
                           u"森"_qs, u"池田"_qs, u"橋本"_qs, u"阿部"_qs, u"石川"_qs, u"山下"_qs, u"中島"_qs,
                           u"石井"_qs, u"小川"_qs, u"前田"_qs, u"岡田"_qs, u"長谷川"_qs, u"藤田"_qs, u"後藤"_qs,
                           u"近藤"_qs, u"村上"_qs, u"遠藤"_qs, u"青木"_qs, u"坂本"_qs};
const QStringList givenNames{u"太郎"_qs, u"一郎"_qs, u"健太"_qs, u"翔太"_qs, u"大輔"_qs, u"直樹"_qs, u"拓也"_qs,
                             u"和也"_qs, u"誠"_qs,   u"浩"_qs,   u"花子"_qs, u"美咲"_qs, u"陽子"_qs, u"恵子"_qs,
                             u"裕子"_qs, u"直子"_qs, u"由美"_qs, u"真理"_qs, u"愛"_qs,   u"結衣"_qs, u"蓮"_qs,
                             u"悠真"_qs, u"陽翔"_qs, u"湊"_qs,   u"凛"_qs,   u"葵"_qs,   u"結菜"_qs, u"美月"_qs,
                             u"莉子"_qs, u"健一"_qs};
const QStringList romaji{u"sato"_qs, u"suzuki"_qs, u"takahashi"_qs, u"tanaka"_qs, u"ito"_qs, u"watanabe"_qs,
                         u"yamamoto"_qs, u"nakamura"_qs, u"kobayashi"_qs, u"kato"_qs, u"yoshida"_qs, u"yamada"_qs};
const QStringList domains{u"example.co.jp"_qs, u"sample-corp.com"_qs, u"test.ne.jp"_qs, u"mirai.jp"_qs};
const QStringList companyStems{u"テクノ"_qs,   u"サン"_qs,       u"アオバ"_qs,   u"ミライ"_qs,   u"グローバル"_qs,
                               u"ネクスト"_qs, u"ハヤテ"_qs,     u"ソレイユ"_qs, u"アステル"_qs, u"コスモ"_qs,
                               u"ライト"_qs,   u"フロンティア"_qs, u"ユニオン"_qs, u"エイト"_qs,   u"ヒカリ"_qs,
                               u"ワールド"_qs, u"スカイ"_qs,     u"オーシャン"_qs, u"リード"_qs, u"ブライト"_qs,
                               u"ノース"_qs,   u"イースト"_qs,   u"セントラル"_qs, u"パシフィック"_qs};
const QStringList companyKinds{u"商事"_qs, u"物産"_qs, u"工業"_qs,   u"電機"_qs, u"製作所"_qs, u"建設"_qs,
                               u"不動産"_qs, u"運輸"_qs, u"食品"_qs, u"化学"_qs, u"印刷"_qs,   u"興産"_qs,
                               u"精機"_qs, u"通信"_qs, u"システム"_qs, u"企画"_qs};
const QStringList titles{u"部長"_qs, u"課長"_qs, u"社長"_qs, u"主任"_qs, u"係長"_qs, u"代表"_qs};
const QStringList honorifics{u"様"_qs, u"さん"_qs, u"氏"_qs, u"先生"_qs};
const QStringList labels{u"担当者"_qs, u"氏名"_qs, u"作成者"_qs, u"申請者"_qs, u"宛先"_qs};
const QStringList cities{u"千代田区丸の内"_qs, u"港区芝公園"_qs, u"横浜市中区"_qs, u"大阪市北区梅田"_qs,
                         u"名古屋市中村区"_qs, u"札幌市中央区"_qs, u"福岡市博多区"_qs, u"仙台市青葉区"_qs};
const QStringList fillers{
    u"本件につきましては、引き続き社内で検討を進めてまいります。"_qs,
    u"詳細は添付資料をご確認ください。"_qs,
    u"ご不明な点がございましたら、お気軽にお問い合わせください。"_qs,
    u"今後ともよろしくお願い申し上げます。"_qs,
    u"第三条（秘密保持）甲及び乙は、本契約に関して知り得た相手方の情報を第三者に開示してはならない。"_qs,
    u"会議では来期の販売計画と人員配置について意見交換を行った。"_qs,
    u"次回の打ち合わせは来週水曜日の午後を予定しています。"_qs,
    u"納期については、先方の事情により一週間ほど遅れる見込みです。"_qs,
    u"品質管理の手順を見直し、検査項目を追加することとした。"_qs,
    u"以上、取り急ぎご報告まで。"_qs};
// The absent words are built from characters that no other list holds.
const QStringList rareSurnames{u"鷗野"_qs, u"鶫田"_qs, u"鸛山"_qs, u"鵙川"_qs,
                               u"鶺本"_qs, u"鴫原"_qs, u"鵤木"_qs, u"鷭谷"_qs};
const QStringList rareStems{u"ヴォルテ"_qs, u"ヂェスタ"_qs, u"ヴィオラ"_qs, u"ヅーム"_qs, u"ヴェルデ"_qs};

class TextBuilder
{
public:
    TextBuilder(qsizetype targetBytes, quint32 seed, Contacts contacts)
        : random_(seed), target_(targetBytes), contacts_(contacts), prefectures_(PREFS().split(u'|'))
    {
        text_.reserve(targetBytes / 2);
    }

    GeneratedText build()
    {
        // Braced lists evaluate left to right, so the random draws keep one order on every compiler.
        const std::array<std::function<void()>, 14> sentences{
            [&] { add({person(), pick(honorifics), u"、いつもお世話になっております。"_qs}); },
            [&] {
                add({company(), u"の"_qs, pick(surnames), pick(titles), u"より、見積金額"_qs, money(),
                     u"のご連絡がありました。"_qs});
            },
            [&] { add({pick(labels), u"："_qs, person(), u"\n"_qs}); },
            [&] {
                const int p = personIndex();
                add({person(p), u"の連絡先は"_qs, mobile(p), u"または"_qs, email(p), u"です。"_qs});
            },
            [&] {
                const int c = companyIndex();
                add({u"送付先："_qs, address(c), u" "_qs, company(c), u"御中\n"_qs});
            },
            [&] { add({u"株式会社"_qs, company(), u"との契約について、"_qs, money(), u"で合意しました。"_qs}); },
            [&] { add({company(), u"（株）の"_qs, person(), u"さんに確認済みです。"_qs}); },
            [&] { add({u"案件"_qs, code(), u"の進捗は順調で、予算は"_qs, money(), u"です。"_qs}); },
            [&] {
                const int c = companyIndex();
                add({company(c), u"　ＴＥＬ："_qs, phone(c, 0), u"　ＦＡＸ："_qs, phone(c, 1), u"\n"_qs});
            },
            [&] { add({u"請求額\t"_qs, money(), u"\t"_qs, money(), u"\n"_qs}); },
            [&] { add({pick(fillers)}); },
            [&] { add({pick(fillers)}); },
            [&] { add({pick(fillers), u"\n"_qs}); },
            [&] { add({u"有限会社"_qs, company(), u"　"_qs, person(), u"様\n"_qs}); },
        };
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
    static QString join(std::initializer_list<QString> pieces)
    {
        QString joined;
        for (const QString &piece : pieces)
            joined += piece;
        return joined;
    }
    QString pick(const QStringList &list) { return list.at(random_.below(int(list.size()))); }
    QString number(int low, int high) { return QString::number(random_.between(low, high)); }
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
        return present(surnames.at(p / givenNames.size()) + givenNames.at(p % givenNames.size()));
    }
    QString person() { return person(personIndex()); }
    QString company(int c)
    {
        return present(companyStems.at(c / companyKinds.size()) + companyKinds.at(c % companyKinds.size()));
    }
    QString company() { return company(companyIndex()); }
    QString code() { return present(join({u"PJ"_qs, QString(QChar(char16_t(u'A' + random_.below(26)))), number(1000, 9999)})); }
    QString money()
    {
        static constexpr std::array<int, 4> scales{1, 10, 100, 1000};
        const qint64 base = random_.between(1, 99'999);
        const qint64 amount = base * scales[size_t(random_.below(int(scales.size())))];
        switch (random_.below(7)) {
        case 0:
            return u"¥"_qs + withCommas(amount);
        case 1:
            return number(1, 9999) + u"万円"_qs;
        case 2:
            return withCommas(amount) + u"円"_qs;
        case 3:
            return u"USD "_qs + withCommas(amount);
        case 4:
            return u"△"_qs + withCommas(amount) + u"円"_qs;
        case 5:
            return u"￥"_qs + QString::number(amount);
        default:
            return fullWidth(withCommas(amount)) + u"円"_qs;
        }
    }
    // Phone numbers, e-mail and postal addresses belong to a person or a company and come back with it, as in real
    // papers; with Contacts::AllDistinct every one is drawn anew.
    QString mobile(int p)
    {
        if (contacts_ == Contacts::AllDistinct)
            return join({u"090"_qs, separator(), number(1000, 9999), separator(), number(1000, 9999)});
        return u"090-%1-%2"_qs.arg(1000 + p * 37 % 9000).arg(1000 + p * 7919 % 9000);
    }
    QString phone(int c, int fax)
    {
        if (contacts_ == Contacts::AllDistinct)
            return join({u"0"_qs, number(3, 99), separator(), number(1000, 9999), separator(), number(1000, 9999)});
        return u"0%1-%2-%3"_qs.arg(3 + c % 97).arg(1000 + c * 53 % 9000).arg(1000 + c * 31 % 8999 + fax);
    }
    QString separator() { return random_.below(8) == 0 ? u"ー"_qs : u"-"_qs; }
    QString email(int p)
    {
        if (contacts_ == Contacts::AllDistinct)
            return join({pick(romaji), u"."_qs, pick(romaji), number(0, 99), u"@"_qs, pick(domains)});
        return u"%1.%2%3@%4"_qs.arg(romaji.at(p % romaji.size()), romaji.at(p / romaji.size() % romaji.size()))
            .arg(p)
            .arg(domains.at(p % domains.size()));
    }
    QString address(int c)
    {
        if (contacts_ == Contacts::AllDistinct) {
            return join({pick(prefectures_), pick(cities), number(1, 9), u"-"_qs, number(1, 30), u"-"_qs,
                         number(1, 20)});
        }
        return u"%1%2%3-%4-%5"_qs.arg(prefectures_.at(c % prefectures_.size()), cities.at(c % cities.size()))
            .arg(c % 9 + 1)
            .arg(c % 30 + 1)
            .arg(c % 20 + 1);
    }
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
            absent << u"QZ%1"_qs.arg(n, 5, 10, QChar(u'0'));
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

QStringList freeWordsFor(const GeneratedText &generated, int count)
{
    QStringList words;
    for (qsizetype i = 0; words.size() < count; ++i) {
        const bool anyLeft = i < generated.presentWords.size() || i < generated.absentWords.size();
        if (!anyLeft)
            break;
        if (i < generated.presentWords.size())
            words << generated.presentWords.at(i);
        if (words.size() < count && i < generated.absentWords.size())
            words << generated.absentWords.at(i);
    }
    return words;
}

} // namespace verindo::bench
