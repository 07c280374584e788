#include "wavdec/MsAdpcm.h"

#include <cstdlib>
#include <cstring>

namespace android {

namespace {

constexpr int kCoefficientPairs = 7;
constexpr int32_t OmxAdaptCoeff1[kCoefficientPairs] = {256, 512, 0, 192, 240, 460, 392};
constexpr int32_t OmxAdaptCoeff2[kCoefficientPairs] = {0, -256, 0, 64, 0, -208, -232};
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};

inline int clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

inline int readLe16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// One channel's predictor state while a block is decoded.
struct Channel {
    int coeff1;
    int coeff2;
    int delta;
    int sample1;  // the latest sample
    int sample2;  // the one before it

    // Decodes one 4-bit code into the next sample. Clamping is rare, so it
    // is tested off the sample chain and taken only when needed.
    inline int decode(unsigned code) {
        const int prediction = (coeff1 * sample1 + coeff2 * sample2) >> 8;
        const int signedCode = static_cast<int>(code ^ 8) - 8;
        int sample = signedCode * delta + prediction;
        if (__builtin_expect(static_cast<unsigned>(sample + 32768) > 65535u, 0)) {
            sample = clamp16(sample);
        }
        const int adapted = static_cast<int16_t>((kAdaptation[code] * delta) >> 8);
        delta = adapted < 16 ? 16 : adapted;
        sample2 = sample1;
        sample1 = sample;
        return sample;
    }
};

// Reads channel c's header; false when its coefficient-pair index is
// outside the table.
bool readHeader(const uint8_t* block, int channels, int c, Channel* ch) {
    const unsigned pair = block[c];
    if (pair >= kCoefficientPairs) return false;
    const uint8_t* fields = block + channels;
    ch->coeff1 = OmxAdaptCoeff1[pair];
    ch->coeff2 = OmxAdaptCoeff2[pair];
    ch->delta = readLe16(fields + 2 * c);
    ch->sample1 = readLe16(fields + 2 * channels + 2 * c);
    ch->sample2 = readLe16(fields + 4 * channels + 2 * c);
    return true;
}

void takeCounts(const tPCM* pcm, MSADPCM_PRIVATE* state) {
    state->channels = pcm->numChannels;
    state->blockAlign = pcm->blockAlign;
    state->samplesPerBlock = pcm->samplesPerBlock;
    state->dataLength = pcm->dataLength;
    state->blockCount = state->blockAlign > 0
                            ? static_cast<int32_t>((static_cast<int64_t>(state->dataLength) +
                                                    state->blockAlign - 1) /
                                                   state->blockAlign)
                            : 0;
}

// Decodes `frames` frames of a mono block whose header has been read.
void decodeMono(const uint8_t* codes, int frames, Channel ch, int16_t* out) {
    out[0] = static_cast<int16_t>(ch.sample2);
    out[1] = static_cast<int16_t>(ch.sample1);
    int i = 2;
    for (; i + 1 < frames; i += 2, ++codes) {
        out[i] = static_cast<int16_t>(ch.decode(*codes >> 4));
        out[i + 1] = static_cast<int16_t>(ch.decode(*codes & 15));
    }
    if (i < frames) out[i] = static_cast<int16_t>(ch.decode(*codes >> 4));
}

// Stereo codes alternate left and right, so each byte is one frame: the
// high nibble left, the low nibble right.
void decodeStereo(const uint8_t* codes, int frames, Channel left, Channel right, int16_t* out) {
    out[0] = static_cast<int16_t>(left.sample2);
    out[1] = static_cast<int16_t>(right.sample2);
    out[2] = static_cast<int16_t>(left.sample1);
    out[3] = static_cast<int16_t>(right.sample1);
    for (int f = 2; f < frames; ++f, ++codes) {
        out[2 * f] = static_cast<int16_t>(left.decode(*codes >> 4));
        out[2 * f + 1] = static_cast<int16_t>(right.decode(*codes & 15));
    }
}

}  // namespace

int omx_msadpcm_block_frames(int channels, int bytes) {
    if ((channels != 1 && channels != 2) || bytes < 7 * channels) return 0;
    return 2 + 2 * (bytes - 7 * channels) / channels;
}

int omx_msadpcm_dec_init(tPCM* pcm, MSADPCM_PRIVATE* state) {
    if (pcm == nullptr || state == nullptr) return 0;
    memset(state, 0, sizeof(*state));
    takeCounts(pcm, state);
    const size_t blockBytes = state->blockAlign > 0 ? state->blockAlign : 1;
    const size_t sampleCount =
        static_cast<size_t>(state->channels > 0 ? state->channels : 1) *
        static_cast<size_t>(state->samplesPerBlock > 0 ? state->samplesPerBlock : 1);
    state->block = static_cast<uint8_t*>(malloc(blockBytes));
    state->samples = static_cast<int16_t*>(malloc(sampleCount * sizeof(int16_t)));
    if (state->block == nullptr || state->samples == nullptr) {
        omx_msadpcm_dec_deinit(state);
        return -1;
    }
    return 0;
}

void omx_msadpcm_reset(tPCM* pcm, MSADPCM_PRIVATE* state) {
    if (pcm == nullptr || state == nullptr) return;
    state->blocksDecoded = 0;
    takeCounts(pcm, state);
}

void omx_msadpcm_dec_deinit(MSADPCM_PRIVATE* state) {
    if (state == nullptr) return;
    free(state->block);
    free(state->samples);
    state->block = nullptr;
    state->samples = nullptr;
}

int omx_msadpcm_decode_block(MSADPCM_PRIVATE* state) {
    if (state == nullptr || state->samples == nullptr || state->block == nullptr) return 1;
    const int channels = state->channels;
    const int perChannel = state->samplesPerBlock;
    if (channels <= 0 || perChannel <= 0) return 1;
    int16_t* out = state->samples;
    const size_t total = static_cast<size_t>(channels) * perChannel;

    // The count stops one past the budget, so it cannot overflow.
    if (state->blocksDecoded <= state->blockCount) ++state->blocksDecoded;
    const int held = omx_msadpcm_block_frames(channels, state->blockAlign);
    const int frames = held < perChannel ? held : perChannel;
    Channel ch[2];
    const bool decodable = state->blocksDecoded <= state->blockCount && frames >= 2 &&
                           readHeader(state->block, channels, 0, &ch[0]) &&
                           (channels == 1 || readHeader(state->block, channels, 1, &ch[1]));
    if (!decodable) {
        memset(out, 0, total * sizeof(int16_t));
        return 1;
    }

    const uint8_t* codes = state->block + 7 * channels;
    if (channels == 1) {
        decodeMono(codes, frames, ch[0], out);
    } else {
        decodeStereo(codes, frames, ch[0], ch[1], out);
    }
    const size_t written = static_cast<size_t>(channels) * frames;
    memset(out + written, 0, (total - written) * sizeof(int16_t));
    return 1;
}

}  // namespace android
