#include "FakeWmaProState.h"

// Kept apart so that a library without this entry point can be built.
extern "C" int32_t EndWmaPro(WmaProHandle handle) {
    fakewmapro::record(fakewmapro::Entry::kEnd, nullptr, 0, handle);
    fakewmapro::endHandle();
    return 0;
}
