#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "KzAudioDecoderLimits.h"

namespace kzhost {

class InputStream;

// The fmt chunk of a RIFF or RF64 WAVE file as the file itself states it,
// read directly rather than through libavformat, which normalises some tags.
// The one tag resolved is the extensible format's: a standard subformat
// stands in its place. Its first fields are the WAV decoder's format record
// (extraSize 0 when the chunk has no extension, samplesPerBlock the
// extension's first word, 0 without one).
struct RiffFormat : android::WavInfo {
    // The extensible format's speakers, one bit of WAVE_FORMAT_EXTENSIBLE's
    // mask for each channel in the order the channels lie; 0 when the chunk
    // names none (another tag, or the mask 0).
    uint32_t channelMask;
    // Where the data chunk's payload starts in the file, and its length as
    // the header states it (kUnknownDataSize when it says nothing usable: a
    // streamed file's 0, or RF64's placeholder without a ds64 size).
    uint64_t dataOffset;
    uint64_t dataSize;
};

constexpr uint64_t kUnknownDataSize = UINT64_MAX;

// Parses a WAVEFORMATEX (a fmt chunk's body, a format record) of `size`
// bytes; false when it is shorter than the 16-byte PCMWAVEFORMAT. Leaves
// the data chunk's fields alone.
bool parseWaveFormat(const uint8_t* body, size_t size, RiffFormat* format);

// Finds and parses the fmt chunk of `input` and locates its data chunk.
// False with a one-line reason when the input is not a WAVE file or has no
// usable fmt or data chunk.
bool readRiffFormat(InputStream& input, RiffFormat* format, std::string* error);

// Ends what libavformat reads of `input` with the data chunk, when the
// header `format` states its size, and in a file that can seek with the
// whole chunks that follow it (the LIST chunk with the tags): bytes behind
// them (a tail of junk, an endless stream) are then never scanned.
void endInputWithData(InputStream& input, const RiffFormat& format);
// The same with the header read from `input`, before libavformat opens
// it: only input that can seek has it then. Nothing for what is not a
// WAVE file.
void endInputWithData(InputStream& input);

// The 20-byte little-endian record the WAV decoder takes: the 18-byte
// WAVEFORMATEX header followed by samplesPerBlock.
std::array<uint8_t, android::kWavInfoSize> wavInfoRecord(const RiffFormat& format);

}  // namespace kzhost
