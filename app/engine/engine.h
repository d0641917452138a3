#pragma once

#include "engine/mapping.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <future>
#include <utility>
#include <vector>

namespace verindo {

// The marks that open and close every pseudonym token (≪仮X-001≫).
inline const QString PSEUDO_PREFIX = QStringLiteral("≪仮");
inline const QString PSEUDO_SUFFIX = QStringLiteral("≫");

// Category letters. Names and companies reach the engine as free words, so N and C are never issued.
inline const QString CAT_NAME = QStringLiteral("N");
inline const QString CAT_COMPANY = QStringLiteral("C");
inline const QString CAT_MONEY = QStringLiteral("$");
inline const QString CAT_PHONE = QStringLiteral("T");
inline const QString CAT_EMAIL = QStringLiteral("M");
inline const QString CAT_ADDRESS = QStringLiteral("A");
inline const QString CAT_FREE = QStringLiteral("X");

// The value patterns. Each is built once, on first use, and shared; \d is Unicode Nd and \s the system's 29
// white-space code points.
// Amounts of money: ¥1,000, 5万円, USD 100.
const QRegularExpression &MONEY();
// Phone numbers: 03-1234-5678, 090ー0000ー0000.
const QRegularExpression &PHONE();
// E-mail addresses (ASCII only).
const QRegularExpression &EMAIL();
// The 47 prefecture names joined by "|".
QString PREFS();
// Postal addresses: a prefecture name and 2 to 30 further characters up to white space or Japanese punctuation.
const QRegularExpression &ADDRESS();

// The name and company patterns; capture group 1 of the three name patterns is the name.
// A name of up to six name characters before an honorific (さん, 様, 氏, ...).
const QRegularExpression &NAME_HONORIFIC();
// A name of up to six kanji before a title (部長, 社長, ...).
const QRegularExpression &NAME_ROLE();
// A name of up to ten name characters after a form label (氏名：, 担当者 ...).
const QRegularExpression &NAME_LABEL();
// One of the ten particles that disqualify a name.
const QRegularExpression &PARTICLE_RE();
// A company written with its legal form first (株式会社テスト).
const QRegularExpression &COMPANY_PRE();
// A company written with its legal form last (テスト株式会社, テスト（株）).
const QRegularExpression &COMPANY_SUF();

// The text with every lone surrogate replaced by U+FFFD: same length, same positions. QRegularExpression matches
// nothing at all in a text that is not valid UTF-16, so scan this copy and take the matched stretches from the text.
// A valid text comes back as it is (shared, not copied).
QString scannableText(const QString &text);

// The text of the token pattern, "≪仮[^≫]+≫", for users that build a pattern of their own from it.
QString pseudoPatternText();
// Any token-shaped text, issued by the engine or not.
const QRegularExpression &PSEUDO_PAT();

// A stretch of a text in UTF-16 units, from start up to end (exclusive).
struct TextSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
};

// The matches of ADDRESS() in text, left to right, just as a scan with it finds them, but several times faster: the
// pattern is tried only where a prefecture name begins. text must be valid UTF-16 (see scannableText).
std::vector<TextSpan> findAddresses(const QString &text);

// Which value patterns a masking run collects; all off by default.
struct MaskingOptions
{
    bool money = false;
    bool phone = false;
    bool email = false;
    bool address = false;
};

// The distinct values that the patterns options switch on find in text, as a masking run collects them, without
// masking it; the patterns search side by side.
QStringList patternValues(const QString &text, const MaskingOptions &options);

// Where a token-shaped text stands in a text.
struct TokenPlace
{
    qsizetype start = 0;
    qsizetype length = 0;
};

// The token-shaped texts (PSEUDO_PAT) left in a restored text: the distinct ones in order of first place, as
// decrypt_text() lists them, and every place, in order.
std::pair<QStringList, QList<TokenPlace>> tokensLeft(const QString &restored);

// Gives every value to hide a pseudonym token and turns tokens back into values.
class MaskingEngine
{
public:
    // Forgets the last masking run: empty mapping, every category numbered from 1 again.
    void reset();
    // Starts a new run: collects the stripped, non-empty free words (letter X) and the matches of the enabled
    // patterns, issues one token per distinct value (longest value first) and returns the text with every value
    // replaced. A value never matches inside a token already placed. No option and no free word: text unchanged.
    QString mask_text(const QString &text, const MaskingOptions &options, const QStringList &free_words);
    // The same run, but the stretches of kept stay exactly as they are: patterns match only in the text between
    // them, and no value is replaced inside one or across its ends. Stretches may come in any order and overlap;
    // the parts outside the text are ignored. No stretch: the same as the call above.
    QString mask_text(const QString &text, const MaskingOptions &options, const QStringList &free_words,
                      std::vector<TextSpan> kept);
    // A copy of the last run's value -> token pairs in order of issue; empty before any run or after reset.
    Mapping get_mapping() const;
    // Replaces every token of mapping in one pass (a restored value is never scanned again; of two values with one
    // token the later wins) and returns the result with the distinct token-shaped texts left in it. Needs no run.
    std::pair<QString, QStringList> decrypt_text(const QString &text, const Mapping &mapping) const;
    // The replacing of decrypt_text() with text cut into pieces of about pieceSize units, each restored on a
    // background thread: their results in order, which joined are decrypt_text()'s text (tokensLeft() of it gives
    // its list). Pieces are cut before a ≪, which no token reaches over when every token of mapping is bracketed;
    // any other key gives one piece.
    std::vector<std::shared_future<QString>> restoreInPieces(const QString &text, const Mapping &mapping,
                                                             qsizetype pieceSize) const;

private:
    // Issues the category's next token to original and records the pair.
    QString pseudo(const QString &original, const QString &category);

    Mapping mapping_;
    // Category letter -> last number issued; a handful of letters, so a list.
    std::vector<std::pair<QString, int>> counters_;
};

// Person names before honorifics, then before titles, then after form labels, each in text order; duplicates are
// kept and names that start with kana or hold a particle are dropped. Empty text: empty list.
QStringList detect_names(const QString &text);
// Company names with the legal form first (trailing spaces stripped), then with the legal form last, each in text
// order; duplicates are kept. Empty text: empty list.
QStringList detect_companies(const QString &text);

} // namespace verindo
