#pragma once

#include <QString>
#include <QtGlobal>
#include <stdexcept>

// A document that could not be read. `message()` is one line naming the key path that failed.
// Every decoder builds its failures here, so the texts are the same whichever reader found them.
class DecodeError final : public std::runtime_error
{
public:
    // What is wrong with the value at a key path.
    enum class Problem {
        missing,
        null,
        notText,
        notBoolean,
        notWholeNumber,
        outOfRange,
        notList,
        notObject,
        duplicate
    };

    explicit DecodeError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    // The bytes are not JSON at all; `detail` says why.
    [[nodiscard]] static DecodeError notJson(const QString &detail)
    {
        return DecodeError(QStringLiteral("The data isn't valid JSON (%1).").arg(detail));
    }

    [[nodiscard]] static DecodeError notAnObject()
    {
        return DecodeError(QStringLiteral("The data isn't a JSON object."));
    }

    [[nodiscard]] static DecodeError at(const QString &path, Problem problem)
    {
        return DecodeError(QStringLiteral("The data couldn't be read: \"%1\" %2.").arg(path, describe(problem)));
    }

    [[nodiscard]] QString message() const { return m_message; }

private:
    static QString describe(Problem problem)
    {
        switch (problem) {
        case Problem::missing:
            return QStringLiteral("is missing");
        case Problem::null:
            return QStringLiteral("is null");
        case Problem::notText:
            return QStringLiteral("is not text");
        case Problem::notBoolean:
            return QStringLiteral("is not true or false");
        case Problem::notWholeNumber:
            return QStringLiteral("is not a whole number");
        case Problem::outOfRange:
            return QStringLiteral("is out of range");
        case Problem::notList:
            return QStringLiteral("is not a list");
        case Problem::notObject:
            return QStringLiteral("is not an object");
        case Problem::duplicate:
            return QStringLiteral("appears twice");
        }
        Q_UNREACHABLE();
    }

    QString m_message;
};
