/*
 * Parses an MPEG-4 AudioSpecificConfig bit by bit into a tAacStreamConfig and decides whether SBR
 * raises the output rate. The object type, core rate and channels are read first, then the
 * GASpecificConfig, and only then is SBR settled, because its backward-compatible signal lies
 * behind the core configuration. One bit reader passes through all helpers, so each must consume
 * exactly its own fields. Overruns are not tested at each read: the reader's overrun flag is
 * looked at after each stage. Bit positions are recorded along the way, and stopBit is set on
 * success and failure alike.
 */
#include "AscParser.h"

#include <cstring>

#include "BitReader.h"
#include "aacengine/AacDecoderExternal.h"

namespace {

// The position in the table is the 4-bit sampling index, so the order is fixed: index 4 is 44100
// Hz.
const int32_t kSamplingRates[12] = {96000, 88200, 64000, 48000, 44100, 32000,
                                    24000, 22050, 16000, 12000, 11025, 8000};

// Channels of channelConfiguration 1..7; 0 and the reserved values carry none.
const int32_t kConfigurationChannels[16] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 0, 0, 0, 0, 0};

const uint32_t kSbrSyncExtension = 0x2B7;
const uint32_t kPsSyncExtension = 0x548;
const int32_t kObjectTypeLc = 2;
const int32_t kObjectTypeLtp = 4;
const int32_t kObjectTypeSbr = 5;
const int32_t kObjectTypePs = 29;
const int32_t kEscapedSamplingIndex = 15;
// SBR above a core of this rate is never assumed.
const int32_t kHighestImplicitSbrCoreRate = 24000;

uint32_t readObjectType(tBitReader* reader) {
    uint32_t type = bitReaderRead(reader, 5);
    // The value 31 is an escape to a longer type: 31 followed by 10 in six bits gives type 42.
    if (type == 31) {
        type = 32 + bitReaderRead(reader, 6);
    }
    return type;
}

// Reads a sampling index and skips the explicit frequency behind index 15.
int32_t readSamplingIndex(tBitReader* reader) {
    const int32_t index = static_cast<int32_t>(bitReaderRead(reader, 4));
    if (index == kEscapedSamplingIndex) {
        // The explicit rate is passed over, not kept. aacSamplingRate gives 0 for index 15, so
        // such a core index fails the parse and such a sync extension index leaves SBR off.
        bitReaderSkip(reader, 24);
    }
    return index;
}

// Reads the GASpecificConfig; false when it announces 960-sample frames.
bool readGaSpecificConfig(tBitReader* reader, tAacStreamConfig* config, int64_t alignOrigin) {
    if (bitReaderRead(reader, 1)) {  // frameLengthFlag
        return false;
    }
    if (bitReaderRead(reader, 1)) {  // dependsOnCoreCoder
        bitReaderSkip(reader, 14);
    }
    const bool extensionFlag = bitReaderRead(reader, 1) != 0;
    if (config->channelConfiguration == 0) {
        // Configuration 0 names no layout, so the channel count comes from the
        // program_config_element placed here in the stream.
        config->channels = aacReadProgramConfigElement(reader, alignOrigin, config);
    }
    if (extensionFlag) {
        bitReaderSkip(reader, 1);  // extensionFlag3
    }
    return true;
}

// The backward-compatible sync extensions behind the core configuration.
void readSyncExtensions(tBitReader* reader, bool sbrAllowed, tAacStreamConfig* config) {
    // The 16 bits are the 11-bit sync word and the 5-bit object type behind it. The word is peeked
    // at, so without a match the position stays at the end of the core configuration.
    if (bitReaderLeft(reader) < 16 || bitReaderPeek(reader, 11) != kSbrSyncExtension) {
        return;
    }
    bitReaderSkip(reader, 11);
    // Set before the presence bit is read: an extension that says SBR is absent must also keep the
    // caller from assuming it implicitly.
    config->syncExtensionFound = true;
    if (readObjectType(reader) != kObjectTypeSbr || !bitReaderRead(reader, 1)) {
        return;  // SBR explicitly absent
    }
    const int32_t extensionIndex = readSamplingIndex(reader);
    bool psPresent = false;
    if (bitReaderLeft(reader) >= 12 && bitReaderPeek(reader, 11) == kPsSyncExtension) {
        bitReaderSkip(reader, 11);
        psPresent = bitReaderRead(reader, 1) != 0;
    }
    // The test waits until the extension has been read, so that endBit lies behind it whether SBR
    // is allowed or not.
    if (!sbrAllowed) {
        return;
    }
    // These fields record what was signalled and stay set even when the rate test below leaves SBR
    // off.
    config->extensionSamplingIndex = extensionIndex;
    config->psSignalled = psPresent;
    config->extendedObjectType = config->psSignalled ? kObjectTypePs : kObjectTypeSbr;
    config->signalling = AAC_SBR_BACKWARD_COMPATIBLE;

    const int32_t extensionRate = aacSamplingRate(config->extensionSamplingIndex);
    // Extension rates of 64000 Hz and more, an index outside the table, and
    // an unchanged rate above the implicit-SBR limit leave SBR off.
    if (config->extensionSamplingIndex < 3 || extensionRate == 0 ||
        (extensionRate == config->coreSampleRate &&
         config->coreSampleRate > kHighestImplicitSbrCoreRate)) {
        return;
    }
    config->sbrEnabled = true;
    config->outputSampleRate = extensionRate;
    // A 22050 Hz core with a 44100 Hz extension gives factor 2. A 24000 Hz core with the same
    // extension rate keeps SBR on at factor 1.
    config->upsamplingFactor = extensionRate == 2 * config->coreSampleRate ? 2 : 1;
}

// Hierarchical signalling and the implicit case double a low core rate of
// an SBR-capable stream.
void decideDoubledRate(bool sbrAllowed, tAacStreamConfig* config) {
    // A 24000 Hz LC core becomes 48000 Hz, while one of 32000 Hz keeps the plain rate the caller
    // has already stored.
    if (sbrAllowed && config->audioObjectType == kObjectTypeLc &&
        config->coreSampleRate <= kHighestImplicitSbrCoreRate) {
        config->sbrEnabled = true;
        config->outputSampleRate = 2 * config->coreSampleRate;
        config->upsamplingFactor = 2;
    }
}

// Gives the status and stop position of a failed parse. An overrun outranks the status passed in,
// since values read past the end prove nothing about the configuration. The position is cut to the
// input's length, which an overrun may have passed.
int32_t failure(const tBitReader* reader, int32_t status, int64_t* stopBit) {
    *stopBit = reader->position < reader->lengthBits ? reader->position : reader->lengthBits;
    return reader->overrun ? AAC_ENGINE_INCOMPLETE : status;
}

}  // namespace

// Returns the channels the element lists and leaves the reader behind its comment field.
// alignOrigin is the bit from which byte alignment is counted, because the configuration need not
// start on a byte boundary of the input.
int32_t aacReadProgramConfigElement(tBitReader* reader, int64_t alignOrigin,
                                    tAacStreamConfig* config) {
    bitReaderSkip(reader, 4 + 2 + 4);  // element_instance_tag, object_type, sampling index
    const uint32_t front = bitReaderRead(reader, 4);
    const uint32_t side = bitReaderRead(reader, 4);
    const uint32_t back = bitReaderRead(reader, 4);
    const uint32_t lfe = bitReaderRead(reader, 2);
    const uint32_t assocData = bitReaderRead(reader, 3);
    const uint32_t validCc = bitReaderRead(reader, 4);
    for (int mixdown = 0; mixdown < 2; ++mixdown) {  // mono, then stereo mixdown
        if (bitReaderRead(reader, 1)) {
            bitReaderSkip(reader, 4);
        }
    }
    if (bitReaderRead(reader, 1)) {  // matrix mixdown
        bitReaderSkip(reader, 3);
    }
    int32_t channels = 0;
    for (uint32_t i = 0; i < front + side + back; ++i) {
        // A set bit marks a channel pair. A front single and pair, a back pair and one LFE give 1
        // + 2 + 2 + 1 = 6 channels.
        channels += bitReaderRead(reader, 1) ? 2 : 1;
        bitReaderSkip(reader, 4);
    }
    channels += static_cast<int32_t>(lfe);
    bitReaderSkip(reader, 4 * (lfe + assocData) + 5 * validCc);
    config->pceAlignBit = reader->position;
    // With the origin at bit 3 and the reader at bit 60, 57 bits have passed, one beyond a byte;
    // skipping 7 leads to bit 67, 64 bits from the origin.
    const int64_t misalignment = (reader->position - alignOrigin) & 7;
    if (misalignment != 0) {
        bitReaderSkip(reader, 8 - misalignment);
    }
    config->pceResumeBit = reader->position;
    bitReaderSkip(reader, 8 * bitReaderRead(reader, 8));  // comment field
    return channels;
}

// A result of 0 stands for no table rate, which covers indices 12 to 15 and the unset value -1.
int32_t aacSamplingRate(int32_t index) {
    return index >= 0 && index < 12 ? kSamplingRates[index] : 0;
}

int32_t aacParseAudioSpecificConfig(const uint8_t* data, int32_t length, int64_t startBit,
                                    bool sbrAllowed, tAacStreamConfig* config, int64_t* stopBit) {
    std::memset(config, 0, sizeof(*config));
    // The cleared value 0 would be a valid index, 96000 Hz, so -1 marks that no extension index
    // was read.
    config->extensionSamplingIndex = -1;
    tBitReader reader;
    bitReaderInit(&reader, data, data != nullptr ? length : 0, startBit);

    int32_t objectType = static_cast<int32_t>(readObjectType(&reader));
    config->samplingIndex = readSamplingIndex(&reader);
    config->channelConfiguration = static_cast<int32_t>(bitReaderRead(&reader, 4));
    // In hierarchical signalling the outer type announces SBR or PS, and the core's own type
    // follows the extension rate. That rate must be read, though unused, to reach the core type.
    if (objectType == kObjectTypeSbr || objectType == kObjectTypePs) {
        config->extendedObjectType = objectType;
        config->psSignalled = objectType == kObjectTypePs;
        config->signalling = AAC_SBR_HIERARCHICAL;
        readSamplingIndex(&reader);  // the extension rate: the core rate decides
        objectType = static_cast<int32_t>(readObjectType(&reader));
    }
    config->coreSampleRate = aacSamplingRate(config->samplingIndex);
    if (reader.overrun || config->coreSampleRate == 0 ||
        (objectType != kObjectTypeLc && objectType != kObjectTypeLtp)) {
        return failure(&reader, AAC_ENGINE_INVALID, stopBit);
    }
    config->audioObjectType = objectType;
    if (config->signalling != AAC_SBR_HIERARCHICAL) {
        config->extendedObjectType = objectType;
    }
    // The configuration has four bits, so it cannot leave the 16 entries. The 0 stored for
    // configuration 0 is replaced when the GASpecificConfig is read.
    config->channels = kConfigurationChannels[config->channelConfiguration];

    config->gaStartBit = reader.position;
    if (!readGaSpecificConfig(&reader, config, startBit) || reader.overrun) {
        return failure(&reader, AAC_ENGINE_INVALID, stopBit);
    }
    config->gaEndBit = reader.position;
    if (config->channelConfiguration != 0) {
        // Without a program_config_element there is no padding, so both marks fall on the same
        // bit.
        config->pceAlignBit = config->gaEndBit;
        config->pceResumeBit = config->gaEndBit;
    }

    // The plain core rate is the default; the SBR steps below overwrite it only when they turn SBR
    // on.
    config->outputSampleRate = config->coreSampleRate;
    config->upsamplingFactor = 1;
    if (config->signalling == AAC_SBR_HIERARCHICAL) {
        decideDoubledRate(sbrAllowed, config);
    } else {
        readSyncExtensions(&reader, sbrAllowed, config);
        if (!config->syncExtensionFound) {
            decideDoubledRate(sbrAllowed, config);
        }
    }
    if (reader.overrun) {
        return failure(&reader, AAC_ENGINE_INCOMPLETE, stopBit);
    }
    // A program_config_element of more than two channels is as much a
    // multichannel stream as channel configurations 3 and up.
    config->multichannel = config->channelConfiguration >= 3 || config->channels > 2;
    config->endBit = reader.position;
    *stopBit = reader.position;
    return AAC_ENGINE_SUCCESS;
}
