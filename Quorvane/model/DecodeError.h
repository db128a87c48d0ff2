#pragma once

#include <QString>
#include <stdexcept>

// A document that could not be read. `message()` is one line naming the key path that failed.
class DecodeError final : public std::runtime_error
{
public:
    explicit DecodeError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    [[nodiscard]] QString message() const { return m_message; }

private:
    QString m_message;
};
