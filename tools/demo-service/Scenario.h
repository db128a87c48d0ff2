#pragma once

#include <QDateTime>
#include <QJsonObject>

enum class Scenario {
    // A dozen providers whose incidents open, change and resolve every few minutes.
    Lively,
    // The same providers, all operational and without incidents: a predictable base for tests.
    Calm,
};

// The status document of `scenario` at `now`. A lively document depends on the wall clock only:
// every request within one three-minute slot sees the same providers and incidents, and an
// incident keeps its id for as long as it stays open.
[[nodiscard]] QJsonObject statusDocument(Scenario scenario, const QDateTime &now);
