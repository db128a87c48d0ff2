#include "model/Severity.h"

Severity severityFromText(const std::optional<QString> &text)
{
    if (!text)
        return Severity::minor;
    const QString lower = text->toLower();
    if (lower == QLatin1String("critical"))
        return Severity::critical;
    if (lower == QLatin1String("major"))
        return Severity::major;
    if (lower == QLatin1String("info"))
        return Severity::info;
    return Severity::minor;
}

std::optional<Severity> severityFromRaw(qint64 raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<Severity>(raw);
}

QString label(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return QStringLiteral("Info");
    case Severity::minor:
        return QStringLiteral("Minor");
    case Severity::major:
        return QStringLiteral("Major");
    case Severity::critical:
        return QStringLiteral("Critical");
    }
    Q_UNREACHABLE();
}

QString severityName(Severity severity)
{
    return label(severity).toLower();
}
