#pragma once

#include "FakeWmaPro.h"

// Shared by the entry points of the fake library.
namespace fakewmapro {

void record(Entry entry, const uint8_t* bytes, int32_t length, WmaProHandle handle);
WmaProHandle newHandle();
void endHandle();

}  // namespace fakewmapro
