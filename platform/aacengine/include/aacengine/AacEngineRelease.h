#pragma once

// Not an entry point of the engine: the device's engine works in the caller's
// block alone, and a caller frees the block and is done. This desktop engine
// decodes with libavcodec, whose objects live outside the block; this frees
// them. Callers that may run over either engine refer to it weakly and call
// it only where it is present, once before they free or initialise the block
// anew.

extern "C" void kzAacEngineReleaseState(void* state);
