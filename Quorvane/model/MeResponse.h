#pragma once

#include <QByteArray>
#include <QString>

// The account document: the organisation's name and whether its alert channels are set up.
struct Account
{
    QString orgName;
};

struct Setup
{
    bool health = false;
    bool channels = false;
};

struct MeResponse
{
    Account account;
    Setup setup;
};

// Throws DecodeError.
[[nodiscard]] MeResponse decodeMeResponse(const QByteArray &body);
