// load_key on any bytes: a mapping or an Error that names the file. A mapping it gives, saved as
// a key file and loaded again, comes back equal.

#include "fuzz_input.h"

#include "documents/key_manager.h"

#include <QFile>

using namespace Qt::StringLiterals;

using namespace verindo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path
        = fuzz::writeScratch(u"input_key.csv"_s, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    KeyManager keys(fuzz::scratchPath(u"keys"_s));
    Mapping mapping;
    try {
        mapping = keys.load_key(path);
    } catch (const Error &error) {
        fuzz::expectNamesFile(error, { path });
        return 0;
    }
    const QString saved = keys.save_key(mapping, u"fuzz"_s);
    const Mapping again = keys.load_key(saved);
    QFile::remove(saved);
    fuzz::expect(again == mapping, "a saved key file loads to a different mapping");
    return 0;
}
