#pragma once

#include <QString>

namespace verindo {

// The folder of the running executable, where settings.json, the icon and the default key
// folder live. Uses the application object when one exists and asks the operating system
// otherwise; computed once per process. Falls back to the current directory on a platform
// that cannot tell (never empty).
QString application_folder();

} // namespace verindo
