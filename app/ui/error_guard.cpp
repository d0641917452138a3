#include "ui/error_guard.h"

#include "engine/error.h"
#include "ui/dialogs.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace verindo {

bool guarded(Dialogs &dialogs, const std::function<void()> &body, const QString &title)
{
    QString message;
    try {
        body();
        return true;
    } catch (const Error &e) {
        message = e.message();
    } catch (const std::bad_alloc &) {
        message = u"メモリが不足しているため、処理を続けられませんでした。"_s;
    } catch (const std::exception &e) {
        message = u"予期しないエラーが発生しました: "_s + QString::fromUtf8(e.what());
    } catch (...) {
        message = u"予期しないエラーが発生しました。"_s;
    }
    // The box itself must not throw either; if it does there is nothing more to tell.
    try {
        dialogs.error(title, message);
    } catch (...) {
    }
    return false;
}

bool guarded(Dialogs &dialogs, const std::function<void()> &body)
{
    return guarded(dialogs, body, u"エラー"_s);
}

} // namespace verindo
