#include "wavdec/MsAdpcm.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "KzAudioDecoderLimits.h"
#include "common/LittleEndian.h"

namespace android {

namespace {

constexpr int kCoefficientPairs = 7;
constexpr int32_t OmxAdaptCoeff1[kCoefficientPairs] = {256, 512, 0, 192, 240, 460, 392};
constexpr int32_t OmxAdaptCoeff2[kCoefficientPairs] = {0, -256, 0, 64, 0, -208, -232};
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};

constexpr int32_t signedCode(unsigned code) {
    return (code & 8) ? static_cast<int32_t>(code) - 16 : static_cast<int32_t>(code);
}

// One code's two factors in one word: the signed code in the high half and
// the adaptation factor in the low half. A delta from 0 to 2^31 / 768
// times this word gives the delta times the signed code in the high half
// and the delta times the factor in the low half, with no carry between
// them (the low product is non-negative and below 2^32): one multiplication
// where the rule has two.
constexpr int64_t codeFactors(unsigned code) {
    return static_cast<int64_t>(signedCode(code)) * (int64_t{1} << 32) + kAdaptation[code];
}

inline int32_t signedPart(int64_t factors) { return static_cast<int32_t>(factors >> 32); }
inline int32_t adaptationPart(int64_t factors) {
    return static_cast<int32_t>(factors & 0xFFFFFFFF);
}

// Both codes' factors of each byte value, high nibble and low nibble in
// separate tables so that the byte itself indexes each.
struct ByteCodes {
    int64_t high[256];
    int64_t low[256];
};

constexpr ByteCodes makeByteCodes() {
    ByteCodes t{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        t.high[byte] = codeFactors(byte >> 4);
        t.low[byte] = codeFactors(byte & 15);
    }
    return t;
}

constexpr ByteCodes kByteCodes = makeByteCodes();

inline int clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// The delta a product outside 16 .. 32767 leaves: cut to 16 bits, then
// raised to the floor of 16. Kept out of line so the compiler cannot fold it
// into the common path as conditional moves, which would lengthen the
// delta chain by three steps per sample.
__attribute__((noinline, cold)) int16_t deltaOutOfRange(int product) {
    const int16_t cut = static_cast<int16_t>(product);
    return cut < 16 ? 16 : cut;
}

// Deltas from which every code leads to products inside 16 .. 32767 for two
// steps in a row, so that each new delta is the product itself: from 21
// the smallest factor gives 18, then 16; from 3640 the largest gives 10920,
// then 32760. Testing the delta once for two codes is cheaper than testing
// each product, and it also keeps the delta in the range where one
// multiplication serves both factors.
constexpr int kTwoStepsLow = 21;
constexpr int kTwoStepsHigh = 3640;

inline bool within(int64_t delta, int low, int high) {
    return static_cast<uint64_t>(delta - low) <= static_cast<uint64_t>(high - low);
}

// One channel's predictor state while a block is decoded. The coefficient
// pair is not kept here: it is fixed for the whole block, so each pair has
// its own loop with the coefficients as constants. The delta is held in 64
// bits for the combined multiplication.
struct Channel {
    int64_t delta;
    int sample1;  // the latest sample
    int sample2;  // the one before it
};

// The largest power of two that divides both coefficients and 256.
constexpr int commonPowerOfTwo(int c1, int c2) {
    int g = 256;
    while ((c1 % g) != 0 || (c2 % g) != 0) g /= 2;
    return g;
}

constexpr int log2Of(int powerOfTwo) { return powerOfTwo > 1 ? 1 + log2Of(powerOfTwo / 2) : 0; }

// The prediction plus the scaled code, as one shift: adding the code times
// 256 before the shift gives the same sum as adding it after (the shift
// floors), and takes one addition off the sample-to-sample chain. Dividing
// the coefficients and 256 by their common power of two changes nothing
// either: pairs 0 to 2 then need no shift and no multiplication (factors 1,
// 2, -1 and 0), pairs 3 and 4 small factors (3 and 1 over 4, 15 over 16)
// that cost additions and shifts; pairs 5 and 6 keep their
// multiplications.
template <int kPair>
inline int predictPlus(int sample1, int sample2, int scaledCode) {
    constexpr int g = commonPowerOfTwo(OmxAdaptCoeff1[kPair], OmxAdaptCoeff2[kPair]);
    constexpr int c1 = OmxAdaptCoeff1[kPair] / g;
    constexpr int c2 = OmxAdaptCoeff2[kPair] / g;
    constexpr int shift = log2Of(256 / g);
    return (c1 * sample1 + c2 * sample2 + scaledCode * (256 / g)) >> shift;
}

// The new sample from the prediction and the scaled code. Clamping is
// rare, so it is tested off the sample chain and taken only when needed.
template <int kPair>
inline int16_t nextSample(Channel& ch, int scaledCode) {
    int sample = predictPlus<kPair>(ch.sample1, ch.sample2, scaledCode);
    if (__builtin_expect(static_cast<unsigned>(sample + 32768) > 65535u, 0)) {
        sample = clamp16(sample);
    }
    ch.sample2 = ch.sample1;
    ch.sample1 = sample;
    return static_cast<int16_t>(sample);
}

// Decodes one code of a channel whose delta lies within the two-step range.
template <int kPair>
inline int16_t decodeInRange(Channel& ch, int64_t factors) {
    const int64_t both = ch.delta * factors;
    ch.delta = static_cast<uint32_t>(both) >> 8;
    return nextSample<kPair>(ch, static_cast<int32_t>(both >> 32));
}

// Decodes one code with any delta, the header's included.
template <int kPair>
inline int16_t decodeChecked(Channel& ch, int64_t factors) {
    const int delta = static_cast<int>(ch.delta);
    const int product = (adaptationPart(factors) * delta) >> 8;
    ch.delta = within(product, 16, 32767) ? product : deltaOutOfRange(product);
    return nextSample<kPair>(ch, signedPart(factors) * delta);
}

// Reads channel c's header; false when its coefficient-pair index is
// outside the table.
bool readHeader(const uint8_t* block, int channels, int c, Channel* ch, unsigned* pair) {
    *pair = block[c];
    if (*pair >= kCoefficientPairs) return false;
    const uint8_t* fields = block + channels;
    ch->delta = readLeSigned16(fields + 2 * c);
    ch->sample1 = readLeSigned16(fields + 2 * channels + 2 * c);
    ch->sample2 = readLeSigned16(fields + 4 * channels + 2 * c);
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

// Decodes `frames` frames of a mono block whose header has been read; each
// byte holds two codes, the high nibble first.
template <int kPair>
void decodeMono(const uint8_t* codes, int frames, Channel ch, int16_t* out) {
    out[0] = static_cast<int16_t>(ch.sample2);
    out[1] = static_cast<int16_t>(ch.sample1);
    int i = 2;
    for (; i + 1 < frames; i += 2, ++codes) {
        const unsigned byte = *codes;
        if (__builtin_expect(within(ch.delta, kTwoStepsLow, kTwoStepsHigh), 1)) {
            out[i] = decodeInRange<kPair>(ch, kByteCodes.high[byte]);
            out[i + 1] = decodeInRange<kPair>(ch, kByteCodes.low[byte]);
        } else {
            out[i] = decodeChecked<kPair>(ch, kByteCodes.high[byte]);
            out[i + 1] = decodeChecked<kPair>(ch, kByteCodes.low[byte]);
        }
    }
    if (i < frames) out[i] = decodeChecked<kPair>(ch, kByteCodes.high[*codes]);
}

// Stereo codes alternate left and right, so each byte is one frame: the
// high nibble left, the low nibble right. The two channels' chains are
// independent and overlap; two frames go per step, with one delta test per
// channel for its two codes.
template <int kLeftPair, int kRightPair>
void decodeStereo(const uint8_t* codes, int frames, Channel left, Channel right, int16_t* out) {
    out[0] = static_cast<int16_t>(left.sample2);
    out[1] = static_cast<int16_t>(right.sample2);
    out[2] = static_cast<int16_t>(left.sample1);
    out[3] = static_cast<int16_t>(right.sample1);
    int f = 2;
    for (; f + 1 < frames; f += 2, codes += 2) {
        const unsigned first = codes[0];
        const unsigned second = codes[1];
        int16_t* frame = out + 2 * f;
        if (__builtin_expect(within(left.delta, kTwoStepsLow, kTwoStepsHigh) &&
                                 within(right.delta, kTwoStepsLow, kTwoStepsHigh),
                             1)) {
            frame[0] = decodeInRange<kLeftPair>(left, kByteCodes.high[first]);
            frame[1] = decodeInRange<kRightPair>(right, kByteCodes.low[first]);
            frame[2] = decodeInRange<kLeftPair>(left, kByteCodes.high[second]);
            frame[3] = decodeInRange<kRightPair>(right, kByteCodes.low[second]);
        } else {
            frame[0] = decodeChecked<kLeftPair>(left, kByteCodes.high[first]);
            frame[1] = decodeChecked<kRightPair>(right, kByteCodes.low[first]);
            frame[2] = decodeChecked<kLeftPair>(left, kByteCodes.high[second]);
            frame[3] = decodeChecked<kRightPair>(right, kByteCodes.low[second]);
        }
    }
    if (f < frames) {
        out[2 * f] = decodeChecked<kLeftPair>(left, kByteCodes.high[codes[0]]);
        out[2 * f + 1] = decodeChecked<kRightPair>(right, kByteCodes.low[codes[0]]);
    }
}

typedef void (*MonoLoop)(const uint8_t*, int, Channel, int16_t*);
typedef void (*StereoLoop)(const uint8_t*, int, Channel, Channel, int16_t*);

template <size_t... kPairs>
constexpr std::array<MonoLoop, sizeof...(kPairs)> makeMonoLoops(std::index_sequence<kPairs...>) {
    return {&decodeMono<kPairs>...};
}

// Keyed by left pair x 7 + right pair.
template <size_t... kKeys>
constexpr std::array<StereoLoop, sizeof...(kKeys)> makeStereoLoops(std::index_sequence<kKeys...>) {
    return {&decodeStereo<kKeys / kCoefficientPairs, kKeys % kCoefficientPairs>...};
}

constexpr auto kMonoLoops = makeMonoLoops(std::make_index_sequence<kCoefficientPairs>());
constexpr auto kStereoLoops =
    makeStereoLoops(std::make_index_sequence<kCoefficientPairs * kCoefficientPairs>());

}  // namespace

int omx_msadpcm_block_frames(int channels, int bytes) {
    return msAdpcmBlockFrames(channels, bytes);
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
    unsigned pair[2];
    const bool decodable =
        state->blocksDecoded <= state->blockCount && frames >= 2 &&
        readHeader(state->block, channels, 0, &ch[0], &pair[0]) &&
        (channels == 1 || readHeader(state->block, channels, 1, &ch[1], &pair[1]));
    if (!decodable) {
        memset(out, 0, total * sizeof(int16_t));
        return 1;
    }

    const uint8_t* codes = state->block + 7 * channels;
    if (channels == 1) {
        kMonoLoops[pair[0]](codes, frames, ch[0], out);
    } else {
        kStereoLoops[pair[0] * kCoefficientPairs + pair[1]](codes, frames, ch[0], ch[1], out);
    }
    const size_t written = static_cast<size_t>(channels) * frames;
    memset(out + written, 0, (total - written) * sizeof(int16_t));
    return 1;
}

}  // namespace android
