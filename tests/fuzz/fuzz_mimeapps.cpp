// The user's mimeapps.list, which sign-in rewrites to make Quorvane the handler of its scheme.

#include "FuzzInput.h"
#include "platform/linux/SchemeHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray once = SchemeHandler::withDefaultHandler(FuzzInput::bytes(data, size));
    FuzzInput::require(once.contains("\nx-scheme-handler/quorvaneapp=app.quorvane.Quorvane.desktop;\n"));
    // A second sign-in finds the handler in place and changes nothing.
    FuzzInput::require(SchemeHandler::withDefaultHandler(once) == once);
    return 0;
}
