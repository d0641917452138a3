#pragma once

#include <QString>

#include <functional>

namespace verindo {

class Dialogs;

// Runs body and shows any exception it throws in an error box titled title: a verindo::Error
// with its own message, any other exception with a general message and its text. Returns
// true when body finished without an exception. No exception leaves this function, so a slot
// wrapped in it never lets one reach Qt's event loop.
bool guarded(Dialogs &dialogs, const std::function<void()> &body, const QString &title);
// The same with the title "エラー".
bool guarded(Dialogs &dialogs, const std::function<void()> &body);

} // namespace verindo
