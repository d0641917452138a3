// The settings loader on any bytes: it never throws, and what it loads, saved and loaded again,
// comes back equal. A window that adds a profile to a file holding these bytes keeps all it held.

#include "fuzz_input.h"

#include "ui/settings_file.h"

using namespace Qt::StringLiterals;

using namespace verindo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path
        = fuzz::writeScratch(u"settings.json"_s, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString defaultKeyDir = u"/既定/keys"_s;
    const Settings settings = load_settings_file(path, defaultKeyDir);
    const QString again = fuzz::scratchPath(u"again/settings.json"_s);
    save_settings_file(again, settings);
    fuzz::expect(load_settings_file(again, defaultKeyDir) == settings, "saved settings load differently");

    const Settings before = default_settings(defaultKeyDir);
    Settings after = before;
    after["profiles"]["別のウィンドウ"] = Settings{{"name", true}};
    Settings expected = settings;
    expected["profiles"]["別のウィンドウ"] = after["profiles"]["別のウィンドウ"];
    fuzz::expect(save_settings_changes(path, before, after, defaultKeyDir) == expected,
                 "a window's save lost what the file held");
    return 0;
}
