#include "model/StatusResponse.h"

#include "model/JsonReader.h"

#include <algorithm>

namespace {

OpenItem decodeOpenItem(const JsonReader &json)
{
    return OpenItem{json.text(QStringLiteral("title")), json.optionalText(QStringLiteral("url")),
                    json.optionalText(QStringLiteral("severity"))};
}

Provider decodeProvider(const JsonReader &json)
{
    return Provider{json.text(QStringLiteral("key")),
                    json.text(QStringLiteral("name")),
                    json.optionalText(QStringLiteral("page")),
                    json.text(QStringLiteral("state")),
                    json.list(QStringLiteral("open"), decodeOpenItem),
                    json.optionalText(QStringLiteral("last_error")),
                    json.optionalText(QStringLiteral("last_ok"))};
}

ActiveIncident decodeActiveIncident(const JsonReader &json)
{
    return ActiveIncident{json.text(QStringLiteral("provider")), json.text(QStringLiteral("id")),
                          json.text(QStringLiteral("title")), json.optionalText(QStringLiteral("url")),
                          json.optionalText(QStringLiteral("severity"))};
}

HistoryItem decodeHistoryItem(const JsonReader &json)
{
    return HistoryItem{json.text(QStringLiteral("ts")),       json.text(QStringLiteral("kind")),
                       json.text(QStringLiteral("provider")), json.text(QStringLiteral("title")),
                       json.optionalText(QStringLiteral("url")),
                       json.optionalText(QStringLiteral("severity"))};
}

} // namespace

StatusResponse decodeStatusResponse(const QByteArray &body)
{
    const JsonReader json = JsonReader::document(body);
    return StatusResponse{json.optionalText(QStringLiteral("last_run")),
                          json.optionalTextList(QStringLiteral("channels")),
                          json.list(QStringLiteral("providers"), decodeProvider),
                          json.list(QStringLiteral("active_incidents"), decodeActiveIncident),
                          json.optionalList(QStringLiteral("history"), decodeHistoryItem),
                          json.optionalText(QStringLiteral("user"))};
}

Severity worst(const Provider &provider)
{
    Severity result = Severity::info;
    for (const OpenItem &item : provider.open)
        result = std::max(result, severityFromText(item.severity));
    return result;
}
