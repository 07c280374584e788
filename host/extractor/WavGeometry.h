#pragma once

#include <cstdint>

#include "RiffFormat.h"

namespace kzhost {

// How a WAV data chunk divides into time: whole blocks of `blockBytes`, each
// holding `framesPerBlock` frames at `sampleRate`, from `dataOffset` in the
// file to `dataEnd`. Positions and times come from this alone, never from
// the header's byte rate, which some writers state wrongly for ADPCM.
struct WavGeometry {
    uint32_t sampleRate;
    uint32_t blockBytes;
    uint32_t framesPerBlock;
    uint64_t dataOffset;
    // One past the last byte of the data chunk: the smaller of where the
    // header says it ends and the end of the file, UINT64_MAX when neither
    // is known.
    uint64_t dataEnd;
};

// The geometry of `format`: PCM by frames of `blockAlign` bytes, ADPCM by
// whole blocks of the frames the WAV decoder makes of each (IMA from the
// block size, Microsoft ADPCM from the format record's samples per block).
// False when the format gives no usable block size, frame count or rate.
bool wavGeometryOf(const RiffFormat& format, uint64_t fileSize, WavGeometry* geometry);

// The time of the block at byte `position` of the file, in microseconds
// rounded to the nearest: the frames of the whole blocks before it.
int64_t wavTimeAt(const WavGeometry& geometry, uint64_t position);

// The file position of the block that holds the frame at `timeUs`: a block
// boundary at or before that time; UINT64_MAX for a time past any file.
uint64_t wavPositionAt(const WavGeometry& geometry, int64_t timeUs);

}  // namespace kzhost
