// The sign-in callback address, as a browser, a local user or another program can hand it to
// Quorvane: on the command line (is it ours?) and over the socket (its parameters).

#include "FuzzInput.h"
#include "auth/Auth.h"
#include "cli/SignInCommand.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)SignInCommand::isCallback(FuzzInput::text(data, size));

    // The socket's message carries the address encoded; the command line, as text.
    const QUrl encoded = QUrl::fromEncoded(FuzzInput::bytes(data, size), QUrl::StrictMode);
    const QMap<QString, QString> parameters = Auth::callbackParameters(encoded);
    FuzzInput::require(encoded.isValid() || parameters.isEmpty());
    (void)Auth::callbackParameters(QUrl(FuzzInput::text(data, size)));
    return 0;
}
