// analyze_file on a Word document, workbook or presentation: it never throws, and its list is
// sorted by code point, without repeats or blank entries.

#include "fuzz_input.h"

#include "documents/table_analyzer.h"
#include "engine/text_rules.h"

using namespace Qt::StringLiterals;

using namespace verindo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray package = fuzz::packageBytes(data, size);
    const QString path = fuzz::writeScratch(u"input"_s + fuzz::suffixOf(fuzz::kindOf(package)), package);
    const QStringList names = analyze_file(path);
    for (qsizetype i = 0; i < names.size(); ++i) {
        fuzz::expect(!names[i].isEmpty() && stripText(names[i]) == names[i], "a candidate is blank or unstripped");
        if (i > 0)
            fuzz::expect(names[i - 1].toUcs4() < names[i].toUcs4(), "candidates not in code-point order");
    }
    return 0;
}
