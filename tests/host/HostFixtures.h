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

}  // namespace kzhost_test
