#include "wavdec/ImaAdpcm.h"

#include <cstdint>
#include <cstring>

#include "KzAudioDecoderLimits.h"
#include "common/LittleEndian.h"
#include "wavdec/ImaInterleave.h"

namespace android {

namespace {

constexpr int kStepCount = 89;
constexpr int kMaxIndex = kStepCount - 1;

constexpr int16_t kStepSize[kStepCount] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index adjustment by the code's low three bits.
constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int diffFor(int step, unsigned code) {
    int diff = step >> 3;
    if (code & 1) diff += step >> 2;
    if (code & 2) diff += step >> 1;
    if (code & 4) diff += step;
    return (code & 8) ? -diff : diff;
}

constexpr int nextIndex(int index, unsigned code) {
    const int next = index + kIndexAdjust[code & 7];
    return next < 0 ? 0 : (next > kMaxIndex ? kMaxIndex : next);
}

// The per-code arithmetic folded into tables keyed by row = index x 16 plus
// the code: the signed difference and the next row. One decode step is then
// two loads off the same address, which keeps the index chain short.
struct StepTables {
    int32_t diff[kStepCount * 16];
    uint16_t nextRow[kStepCount * 16];
};

constexpr StepTables makeStepTables() {
    StepTables t{};
    for (int index = 0; index < kStepCount; ++index) {
        for (unsigned code = 0; code < 16; ++code) {
            t.diff[index * 16 + code] = diffFor(kStepSize[index], code);
            t.nextRow[index * 16 + code] = static_cast<uint16_t>(nextIndex(index, code) * 16);
        }
    }
    return t;
}

constexpr StepTables kTables = makeStepTables();

// The step index after both codes of one byte, as index x 256, keyed by
// index x 256 plus the byte: the index chain then advances a byte, two
// samples, per load, with one addition and no scaling before it.
struct ByteTables {
    uint16_t nextRow[kStepCount * 256];
};

constexpr ByteTables makeByteTables() {
    ByteTables t{};
    for (int index = 0; index < kStepCount; ++index) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const int mid = nextIndex(index, byte & 15);
            t.nextRow[index * 256 + byte] = static_cast<uint16_t>(nextIndex(mid, byte >> 4) * 256);
        }
    }
    return t;
}

constexpr ByteTables kByteTables = makeByteTables();

inline int clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// One channel's running state while a block is walked.
struct Channel {
    int predictor;
    unsigned byteRow;  // step index x 256; kStepCount x 256 marks an invalid header index
    short* out;
};

// Decodes both codes of one byte, low nibble first. The clamps are rare,
// so the common path adds the two differences without them and the rare
// one redoes the sums clamped.
inline void decodeByte(unsigned byte, Channel& ch, short* out) {
    const unsigned byteRow = ch.byteRow;
    const unsigned first = (byteRow >> 4) + (byte & 15);
    const int diff1 = kTables.diff[first];
    const int diff2 = kTables.diff[kTables.nextRow[first] + (byte >> 4)];
    ch.byteRow = kByteTables.nextRow[byteRow + byte];
    int a = ch.predictor + diff1;
    int b = a + diff2;
    if (__builtin_expect(
            static_cast<unsigned>(a + 32768) > 65535u || static_cast<unsigned>(b + 32768) > 65535u,
            0)) {
        a = clamp16(a);
        b = clamp16(a + diff2);
    }
    out[0] = static_cast<short>(a);
    out[1] = static_cast<short>(b);
    ch.predictor = b;
}

// Decodes the eight codes of one 4-byte group.
inline void decodeGroup(const char* p, Channel& ch) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    for (int k = 0; k < 4; ++k) decodeByte(b[k], ch, ch.out + 2 * k);
    ch.out += 8;
}

// Two channels' groups decoded side by side, so the two dependency chains
// overlap.
inline void decodeGroupPair(const char* p, Channel& a, Channel& b) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(p);
    for (int k = 0; k < 4; ++k) {
        decodeByte(bytes[k], a, a.out + 2 * k);
        decodeByte(bytes[4 + k], b, b.out + 2 * k);
    }
    a.out += 8;
    b.out += 8;
}

void fillZero(short* out, int count) { memset(out, 0, sizeof(short) * count); }

int wholeGroups(int channels, long bytes) {
    const long header = 4L * channels;
    return bytes > header ? static_cast<int>((bytes - header) / header) : 0;
}

}  // namespace

short omx_decode_ima_adpcm_one(char code, int* index, short predictor) {
    if (*index < 0 || *index > kMaxIndex) return 0;
    const unsigned c = static_cast<unsigned>(code) & 15;
    const int sample = clamp16(predictor + diffFor(kStepSize[*index], c));
    *index = nextIndex(*index, c);
    return static_cast<short>(sample);
}

int omx_ima_adpcm_block_frames(int channels, int bytes) {
    if ((channels != 1 && channels != 2) || bytes <= 4 * channels) return 0;
    return 1 + 8 * wholeGroups(channels, bytes);
}

void omx_decode_ima_adpcm(const char* in, long len, short* out0, short* out1, int channels,
                          int blockLen) {
    if (channels != 1 && channels != 2) return;
    const long bytes = len < blockLen ? len : blockLen;
    if (bytes < 4L * channels) return;

    Channel ch[2];
    for (int c = 0; c < channels; ++c) {
        const uint8_t* header = reinterpret_cast<const uint8_t*>(in) + 4 * c;
        const int index = readLeSigned16(header + 2);
        ch[c].predictor = readLeSigned16(header);
        ch[c].byteRow = (index >= 0 && index <= kMaxIndex) ? static_cast<unsigned>(index) * 256
                                                           : kStepCount * 256;
        ch[c].out = c == 0 ? out0 : out1;
        *ch[c].out++ = static_cast<short>(ch[c].predictor);
    }

    const int groups = wholeGroups(channels, bytes);
    const char* p = in + 4 * channels;
    const bool valid0 = ch[0].byteRow < kStepCount * 256;
    if (channels == 1) {
        if (!valid0) return fillZero(ch[0].out, 8 * groups);
        for (int g = 0; g < groups; ++g, p += 4) decodeGroup(p, ch[0]);
        return;
    }
    const bool valid1 = ch[1].byteRow < kStepCount * 256;
    if (valid0 && valid1) {
        for (int g = 0; g < groups; ++g, p += 8) decodeGroupPair(p, ch[0], ch[1]);
        return;
    }
    // A header index outside the step table silences that channel for the
    // rest of the block; the other channel decodes as usual.
    for (int g = 0; g < groups; ++g, p += 8) {
        for (int c = 0; c < 2; ++c) {
            if (c == 0 ? valid0 : valid1) {
                decodeGroup(p + 4 * c, ch[c]);
            } else {
                fillZero(ch[c].out, 8);
                ch[c].out += 8;
            }
        }
    }
}

int OMX_IMAADPCM_DEC(const char* in, int len, tPCM* pcm) {
    if (in == nullptr || pcm == nullptr || len <= 0) return 0;
    const int channels = pcm->channels;
    if ((channels != 1 && channels != 2) || pcm->numChannels != channels) return 0;
    const bool mono = channels == 1;

    int block = len < pcm->blockAlign ? len : pcm->blockAlign;
    const int maxBlock = mono ? kImaMaxBlockMono : kImaMaxBlockStereo;
    if (block > maxBlock) block = maxBlock;
    if (block == 0 || pcm->bitsPerSample == 0) return 0;

    const int coded =
        mono ? (block - 4) * 8 / pcm->bitsPerSample : (block - 8) * 4 / pcm->bitsPerSample;
    if (coded <= 0) return 0;

    short* left = pcm->pcm0();
    short* right = pcm->pcm1();
    omx_decode_ima_adpcm(in, len, left, right, channels, block);

    // Only samples the walk decoded are handed out.
    const int decoded = omx_ima_adpcm_block_frames(channels, block) - 1;
    const int frames = (coded < decoded ? coded : decoded) + 1;

    // Mono doubles its one channel into stereo frames.
    imaInterleaveInPlace(left, mono ? left : right, frames);
    return frames;
}

}  // namespace android
