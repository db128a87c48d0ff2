// Release versions from the downloads document, against the running one: two texts separated
// by a newline.

#include "FuzzInput.h"
#include "update/Updater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [candidate, reference] = FuzzInput::twoTexts(data, size);
    const bool newer = Updater::isNewer(candidate, reference);
    // An order: never newer than itself, never newer both ways round.
    FuzzInput::require(!Updater::isNewer(candidate, candidate));
    FuzzInput::require(!(newer && Updater::isNewer(reference, candidate)));
    return 0;
}
