#pragma once

#include <QString>

#include <exception>

namespace verindo {

// The one failure type of the program. Its message is the text the user reads:
// Japanese, naming the file and the reason.
class Error : public std::exception
{
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace verindo
