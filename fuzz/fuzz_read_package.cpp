// read_file on the bytes of a Word document, workbook or presentation (FUZZ_SUFFIX picks which):
// every input either gives text or an Error that names the file.

#include "fuzz_input.h"

#include "documents/readers.h"

using namespace Qt::StringLiterals;

using namespace verindo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeScratch(u"input"_s + QStringLiteral(FUZZ_SUFFIX), fuzz::packageBytes(data, size));
    try {
        (void)read_file(path);
    } catch (const Error &error) {
        fuzz::expectNamesFile(error, { path });
    }
    return 0;
}
