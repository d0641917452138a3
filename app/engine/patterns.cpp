#include "engine/engine.h"
#include "engine/text_rules.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// PCRE2's \s is not the system's white-space set, so every pattern spells the set out where \s would stand.
QString spaceClass()
{
    return u"["_s + whiteSpaceClassBody() + u"]"_s;
}

// Name characters: CJK unified ideographs, the katakana block and the hiragana block (々 is none of them).
QString nameCharacters()
{
    return u"\\x{4E00}-\\x{9FFF}\\x{30A0}-\\x{30FF}\\x{3040}-\\x{309F}"_s;
}

// Company characters: name characters, ASCII letters and digits, full-width digits (not full-width letters).
QString companyCharacters()
{
    return nameCharacters() + u"a-zA-Z0-9\\x{FF10}-\\x{FF19}"_s;
}

QRegularExpression build(const QString &pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT_X(expression.isValid(), "pattern", qPrintable(expression.errorString()));
    expression.optimize();
    return expression;
}

} // namespace

const QRegularExpression &MONEY()
{
    static const QRegularExpression pattern = build(
        u"[¥￥\\$＄][\\d,，"_s + whiteSpaceClassBody()
        + u"]*[\\d]+"
          "|△?[\\d,，]+(?:\\.\\d+)?(?:億円|千万円|百万円|万円|万|千円|百円|円)"
          "|(?:USD|EUR|JPY|CNY|HKD)"_s
        + spaceClass() + u"?[\\d,，]+"_s);
    return pattern;
}

const QRegularExpression &PHONE()
{
    static const QRegularExpression pattern = build(u"0\\d{1,4}[-−ー・]\\d{1,4}[-−ー・]\\d{3,4}"_s);
    return pattern;
}

const QRegularExpression &EMAIL()
{
    static const QRegularExpression pattern = build(u"[a-zA-Z0-9._%+\\-]+@[a-zA-Z0-9.\\-]+\\.[a-zA-Z]{2,}"_s);
    return pattern;
}

QString PREFS()
{
    return u"北海道|青森県|岩手県|宮城県|秋田県|山形県|福島県|茨城県|栃木県|群馬県|埼玉県|千葉県|東京都|神奈川県|"
           "新潟県|富山県|石川県|福井県|山梨県|長野県|岐阜県|静岡県|愛知県|三重県|滋賀県|京都府|大阪府|兵庫県|"
           "奈良県|和歌山県|鳥取県|島根県|岡山県|広島県|山口県|徳島県|香川県|愛媛県|高知県|福岡県|佐賀県|長崎県|"
           "熊本県|大分県|宮崎県|鹿児島県|沖縄県"_s;
}

const QRegularExpression &ADDRESS()
{
    static const QRegularExpression pattern
        = build(u"(?:"_s + PREFS() + u")[^"_s + whiteSpaceClassBody() + u"　。、！？「」（）\\n]{2,30}"_s);
    return pattern;
}

std::vector<TextSpan> findAddresses(const QString &text)
{
    // The prefecture names by their first character. PCRE2 cannot skip ahead to a kanji on its own, so a plain scan
    // tries all 47 names at every position; here the pattern runs only where a name begins.
    struct Names
    {
        std::array<uint64_t, 1024> firstCharacters{};
        std::vector<QString> sorted;
    };
    static const Names names = [] {
        Names built;
        for (const QString &name : PREFS().split(u'|')) {
            const char16_t first = name.at(0).unicode();
            built.firstCharacters[first >> 6] |= uint64_t(1) << (first & 63);
            built.sorted.push_back(name);
        }
        std::sort(built.sorted.begin(), built.sorted.end());
        return built;
    }();
    // A match is a name (at most four characters) and at most 30 code points after it, so a window that long
    // decides it; matching in the window spares PCRE2 checking the whole text at every try.
    constexpr qsizetype window = 4 + 2 * 30;

    std::vector<TextSpan> found;
    const QStringView all(text);
    const qsizetype size = all.size();
    for (qsizetype at = 0; at < size;) {
        const char16_t unit = all[at].unicode();
        if (!(names.firstCharacters[unit >> 6] >> (unit & 63) & 1)) {
            ++at;
            continue;
        }
        const QStringView rest = all.mid(at);
        auto name = std::lower_bound(names.sorted.begin(), names.sorted.end(), QString(QChar(unit)));
        while (name != names.sorted.end() && name->at(0) == QChar(unit) && !rest.startsWith(*name))
            ++name;
        if (name == names.sorted.end() || name->at(0) != QChar(unit)) {
            ++at;
            continue;
        }
        qsizetype length = std::min(window, size - at);
        if (length < size - at && rest[length - 1].isHighSurrogate())
            --length;
        const QRegularExpressionMatch match = ADDRESS().match(rest.first(length), 0, QRegularExpression::NormalMatch,
                                                              QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            found.push_back({at, at + match.capturedLength(0)});
            at += match.capturedLength(0);
        } else {
            ++at;
        }
    }
    return found;
}

const QRegularExpression &NAME_HONORIFIC()
{
    static const QRegularExpression pattern
        = build(u"(["_s + nameCharacters()
                + u"]{1,6})(?:さん|様(?![\\x{4E00}-\\x{9FFF}\\x{30A0}-\\x{30FF}々])|氏|君|くん|先生|殿|どの)"_s);
    return pattern;
}

const QRegularExpression &NAME_ROLE()
{
    static const QRegularExpression pattern = build(
        u"([\\x{4E00}-\\x{9FFF}]{1,6})(?:部長|課長|社長|専務|常務|取締役|所長|院長|校長|局長|主任|係長|店長|"
        "センター長|代表|理事長|会長|委員長|議長|監督|コーチ)"_s);
    return pattern;
}

const QRegularExpression &NAME_LABEL()
{
    static const QRegularExpression pattern
        = build(u"(?:担当者|氏名|名前|宛先|作成者|差出人|申請者|報告者|記入者|署名)[：:"_s + whiteSpaceClassBody()
                + u"]{1,2}(["_s + nameCharacters() + u"]{1,10})"_s);
    return pattern;
}

const QRegularExpression &PARTICLE_RE()
{
    static const QRegularExpression pattern = build(u"[はがをにもでとへやの]"_s);
    return pattern;
}

const QRegularExpression &COMPANY_PRE()
{
    static const QRegularExpression pattern
        = build(u"(?:株式会社|有限会社|合同会社|合資会社|合名会社|一般社団法人|公益社団法人|一般財団法人|"
                "公益財団法人|社会福祉法人|医療法人|学校法人|宗教法人|NPO法人|特定非営利活動法人)["_s
                + companyCharacters() + u"　 ]{1,20}"_s);
    return pattern;
}

const QRegularExpression &COMPANY_SUF()
{
    static const QRegularExpression pattern
        = build(u"["_s + companyCharacters()
                + u"]{1,20}(?:株式会社|有限会社|合同会社|（株）|（有）|（合）|\\(株\\)|\\(有\\))"_s);
    return pattern;
}

QString scannableText(const QString &text)
{
    if (QStringView(text).isValidUtf16())
        return text;
    QString copy = text;
    QChar *units = copy.data();
    for (qsizetype i = 0, n = copy.size(); i < n; ++i) {
        if (units[i].isHighSurrogate() && i + 1 < n && units[i + 1].isLowSurrogate())
            ++i;
        else if (units[i].isSurrogate())
            units[i] = QChar::ReplacementCharacter;
    }
    return copy;
}

QString pseudoPatternText()
{
    return u"≪仮[^≫]+≫"_s;
}

const QRegularExpression &PSEUDO_PAT()
{
    static const QRegularExpression pattern = build(pseudoPatternText());
    return pattern;
}

} // namespace verindo
