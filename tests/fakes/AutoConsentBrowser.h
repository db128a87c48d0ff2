#pragma once

#include "platform/WebAuthSession.h"

#include <QUrl>
#include <functional>

// A browser that consents at once: it asks the authorize endpoint to redirect without its
// page and hands the redirect address back, as the desktop's scheme handler would. Tests may
// rewrite the callback (`tamper`) or cancel instead.
class AutoConsentBrowser final : public WebAuthSession
{
public:
    QCoro::Task<std::optional<QUrl>> start(QUrl request, QString callbackScheme) override;

    QUrl lastRequest;
    bool cancel = false;
    std::function<QUrl(const QUrl &)> tamper;
};
