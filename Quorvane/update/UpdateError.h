#pragma once

#include <QString>
#include <stdexcept>

// The self-update's own failure: one line of text for the user.
class UpdateError final : public std::runtime_error
{
public:
    explicit UpdateError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    [[nodiscard]] QString message() const { return m_message; }

private:
    QString m_message;
};
