#pragma once

#include <cstdint>

#include "BitReader.h"

// How the stream's configuration announces spectral band replication.
enum tAacSbrSignalling : int32_t {
    // Nothing said: SBR may be found in the first frame (or not at all).
    AAC_SBR_IMPLICIT = 0,
    // A sync extension after the core configuration.
    AAC_SBR_BACKWARD_COMPATIBLE = 1,
    // Object type 5 or 29 in front of the core configuration.
    AAC_SBR_HIERARCHICAL = 2,
};

// What the engine decided from one AudioSpecificConfig.
struct tAacStreamConfig {
    // Core coder: 2 (LC) or 4 (LTP).
    int32_t audioObjectType;
    // 2 or 4 without SBR, 5 with SBR, 29 with parametric stereo.
    int32_t extendedObjectType;
    int32_t samplingIndex;
    int32_t coreSampleRate;
    int32_t channelConfiguration;
    // From the channel configuration, or the program_config_element for 0.
    int32_t channels;
    tAacSbrSignalling signalling;
    // An explicit sync extension said "no SBR" or carried SBR that is off.
    bool syncExtensionFound;
    // SBR decoding is on (signalled or assumed, allowed and usable).
    bool sbrEnabled;
    // The backward-compatible extension's sampling index (-1 when none).
    int32_t extensionSamplingIndex;
    bool psSignalled;
    bool multichannel;
    // Provisional output until the first frame confirms or corrects it.
    int32_t outputSampleRate;
    int32_t upsamplingFactor;
    // Bit range of the core's GASpecificConfig (program_config_element
    // included) in the input, for handing the codec an equivalent one.
    int64_t gaStartBit;
    int64_t gaEndBit;
    // The program_config_element's byte alignment, relative to the start of
    // the configuration, spans [pceAlignBit, pceResumeBit); both equal
    // gaEndBit when there is none.
    int64_t pceAlignBit;
    int64_t pceResumeBit;
    // Bit position after the parsed configuration.
    int64_t endBit;
};

// Sampling rate of index 0..11, 0 for any other index.
int32_t aacSamplingRate(int32_t index);

// Parses the AudioSpecificConfig at bit `startBit` of `data` and applies the
// engine's acceptance and SBR rules. `sbrAllowed` is the caller's SBR flag.
// Returns 0, 10 for a refused configuration or 20 when the fields run past
// `length`; `*stopBit` receives where the parse ended (at most the end).
int32_t aacParseAudioSpecificConfig(const uint8_t* data, int32_t length, int64_t startBit,
                                    bool sbrAllowed, tAacStreamConfig* config, int64_t* stopBit);

// Reads a program_config_element from `reader`, whose byte alignment before
// the comment counts from bit `alignOrigin`; sets the config's pceAlignBit and
// pceResumeBit and returns the channels the element places.
int32_t aacReadProgramConfigElement(tBitReader* reader, int64_t alignOrigin,
                                    tAacStreamConfig* config);
