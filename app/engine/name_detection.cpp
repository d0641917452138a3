#include "engine/engine.h"
#include "engine/text_rules.h"

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// A name must start with a kanji: the leading-ideograph test ^[一-鿿].
bool startsWithKanji(const QString &name)
{
    static const QRegularExpression leading(u"^[\\x{4E00}-\\x{9FFF}]"_s);
    return leading.match(name).hasMatch();
}

bool holdsParticle(const QString &name)
{
    return PARTICLE_RE().match(name).hasMatch();
}

} // namespace

QStringList detect_names(const QString &text)
{
    QStringList names;
    // Names hold only name characters, never a lone surrogate, so they can come from the scanned copy.
    const QString scanned = scannableText(text);
    for (const QRegularExpression *pattern : {&NAME_HONORIFIC(), &NAME_ROLE(), &NAME_LABEL()}) {
        // A dropped name is not retried shorter: the scan goes on after the whole match.
        for (auto it = pattern->globalMatch(scanned); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (startsWithKanji(name) && !holdsParticle(name))
                names << name;
        }
    }
    return names;
}

QStringList detect_companies(const QString &text)
{
    QStringList companies;
    const QString scanned = scannableText(text);
    for (const QRegularExpression *pattern : {&COMPANY_PRE(), &COMPANY_SUF()}) {
        for (auto it = pattern->globalMatch(scanned); it.hasNext();)
            companies << stripText(it.next().captured(0));
    }
    return companies;
}

} // namespace verindo
