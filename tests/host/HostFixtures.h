#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "EndToEnd.h"

namespace kzhost_test {

// A WAV file made at test time from a generated signal.
struct WavRecipe {
    const char* name;
    int sampleRate;
    int channels;
    // Frames; deliberately not a multiple of the decoder's 2048-frame chunk
    // so that the tail is exercised.
    int frames;
    // ffmpeg's codec for the file: pcm_s16le, pcm_u8, pcm_f32le, adpcm_ms...
    const char* codec;
};

// Writes the recipe's file into `dir`; returns its path, or "" with the
// reason in *error. Noise fills every channel independently. Files of more
// than two channels are rewritten by sox as plain WAVE_FORMAT_PCM, since
// ffmpeg writes them in the extensible format, which the decoder refuses.
// Names the recipe in test output.
inline void PrintTo(const WavRecipe& recipe, std::ostream* os) { *os << recipe.name; }

std::string makeWav(const kztest::TempDir& dir, const WavRecipe& recipe, std::string* error);

// One buffer with audio that a kzdecode --trace run handed out: its stamp
// and where its frames sit in the run's -o file.
struct StampedBuffer {
    long long timeUs;
    size_t firstFrame;
    size_t frames;
};
// The buffers of the trace that hold audio, in order; reads that returned
// no buffer and empty buffers are left out, as no audio lies under them.
std::vector<StampedBuffer> stampedBuffers(const std::vector<kztest::TraceLine>& trace,
                                          int channels);

// One frame of ffmpeg's decode of a track: its presentation time (when it
// has one) and its length in samples per channel.
struct DecodedFrame {
    bool timed;
    long long timeUs;
    long long samples;
};

// The first audio track of a file as ffprobe sees it through the given
// input options: the times of its packets in demuxing order, the tick of
// its time base and, when `decode` is set, the frames ffmpeg decodes.
struct TrackTimeline {
    std::vector<long long> packetTimesUs;
    std::vector<DecodedFrame> frames;
    double tickUs = 0;
};
bool probeTimeline(const std::string& path, const std::vector<std::string>& inputArgs, bool decode,
                   TrackTimeline* timeline, std::string* error);

}  // namespace kzhost_test
