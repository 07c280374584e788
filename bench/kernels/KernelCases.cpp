#include "KernelCases.h"

#include <cstring>
#include <iterator>
#include <random>

#include "aacdec/SixChannelMix.h"
#include "pcmconvert/FloatPairsToS16.h"
#include "pcmconvert/FloatPlanesToS16.h"
#include "pcmconvert/FloatToS16.h"
#include "pcmconvert/InterleaveS16Pairs.h"
#include "wavdec/ImaInterleave.h"
#include "wavdec/PcmWiden.h"

namespace kzbench {

namespace {

// The first `count` 16-bit planes, `frames` long, of random samples, which
// libswresample reads as they are.
void fillRandomPlanes(KernelData* data, int count, size_t frames) {
    std::mt19937 rng(15);
    for (int c = 0; c < count; ++c) {
        data->planes[c].resize(frames);
        for (int16_t& s : data->planes[c]) s = static_cast<int16_t>(rng());
        data->libavInput[c] = reinterpret_cast<const uint8_t*>(data->planes[c].data());
    }
}

// The WAV decoder's 8-bit stereo chunk: 2048 frames.
const size_t kWidenSamples = 2 * 2048;

void prepareWiden(KernelData* data) {
    std::mt19937 rng(15);
    data->bytes.resize(kWidenSamples);
    for (uint8_t& b : data->bytes) b = static_cast<uint8_t>(rng());
    data->libavInput[0] = data->bytes.data();
}

void widenOurs(const KernelData& data, int16_t* out) {
    android::widenU8ToS16(data.bytes.data(), out, data.bytes.size());
}

void widenScalar(const KernelData& data, int16_t* out) {
    android::widenU8ToS16Scalar(data.bytes.data(), out, data.bytes.size());
}

// One AAC frame's sample pairs. The mix works in place on the front pair,
// which sits in the output: left in its first half, right in its second.
const int32_t kMixPairs = 1024;

void prepareMix(KernelData* data) {
    // Planes in the order of the 3.0 layout: front left, front right, centre.
    fillRandomPlanes(data, 3, kMixPairs);
    data->initialOutput = data->planes[0];
    data->initialOutput.insert(data->initialOutput.end(), data->planes[1].begin(),
                               data->planes[1].end());
}

void mixOurs(const KernelData& data, int16_t* out) {
    android::sixChannelMixCentre(data.planes[2].data(), out, out + kMixPairs, kMixPairs);
}

void mixScalar(const KernelData& data, int16_t* out) {
    android::sixChannelMixCentreScalar(data.planes[2].data(), out, out + kMixPairs, kMixPairs);
}

// An IMA stereo block's frames. Channel 0 sits at the start of the output,
// where the frames go; channel 1 lies apart, as beyond the frames in the
// decoder's work area.
const int32_t kImaFrames = 2041;

void prepareImaInterleave(KernelData* data) {
    fillRandomPlanes(data, 2, kImaFrames);
    data->initialOutput = data->planes[0];
    data->initialOutput.resize(2 * kImaFrames);
}

void imaInterleaveOurs(const KernelData& data, int16_t* out) {
    android::imaInterleaveInPlace(out, data.planes[1].data(), kImaFrames);
}

void imaInterleaveScalar(const KernelData& data, int16_t* out) {
    android::imaInterleaveInPlaceScalar(out, data.planes[1].data(), kImaFrames);
}

// One output frame of 2048 samples per channel (an SBR-doubled AAC frame, a
// WMA pull) of decoded float samples: music-like levels around a third of
// full scale, a few samples past it.
const int32_t kFloatFrames = 2048;

void prepareFloats(KernelData* data) {
    std::mt19937 rng(7);
    std::normal_distribution<float> level(0.0f, 0.3f);
    for (int c = 0; c < kMaxPlanes; ++c) {
        data->floats[c].resize(kFloatFrames);
        for (float& s : data->floats[c]) s = level(rng);
        data->floatPlanes[c] = data->floats[c].data();
        data->libavInput[c] = reinterpret_cast<const uint8_t*>(data->floats[c].data());
    }
}

void floatToS16Ours(const KernelData& data, int16_t* out) {
    pcmFloatToS16(data.floatPlanes[0], out, kFloatFrames);
}

void floatToS16Scalar(const KernelData& data, int16_t* out) {
    pcmFloatToS16Scalar(data.floatPlanes[0], out, kFloatFrames);
}

void floatPairsOurs(const KernelData& data, int16_t* out) {
    pcmFloatPairsToS16(data.floatPlanes[0], data.floatPlanes[1], out, kFloatFrames);
}

void floatPairsScalar(const KernelData& data, int16_t* out) {
    pcmFloatPairsToS16Scalar(data.floatPlanes[0], data.floatPlanes[1], out, kFloatFrames);
}

void floatPlanesOurs(const KernelData& data, int16_t* out) {
    pcmFloatPlanesToS16(data.floatPlanes, kMaxPlanes, 0, kFloatFrames, out);
}

void floatPlanesScalar(const KernelData& data, int16_t* out) {
    pcmFloatPlanesToS16Scalar(data.floatPlanes, kMaxPlanes, 0, kFloatFrames, out);
}

// 16-bit planes of a frame, as the six-channel path hands its front pair on.
void prepareS16Pairs(KernelData* data) { fillRandomPlanes(data, 2, kFloatFrames); }

void s16PairsOurs(const KernelData& data, int16_t* out) {
    pcmInterleaveS16Pairs(data.planes[0].data(), data.planes[1].data(), out, kFloatFrames);
}

void s16PairsScalar(const KernelData& data, int16_t* out) {
    pcmInterleaveS16PairsScalar(data.planes[0].data(), data.planes[1].data(), out, kFloatFrames);
}

}  // namespace

// One entry per kernel. The mix's libswresample row is its nearest
// equivalent, not the same arithmetic: a 3.0 to stereo downmix of planar
// 16-bit samples with the centre at half level, normalised as it does.
const KernelCase kKernels[] = {
    {"u8_to_s16",
     "android::widenU8ToS16|widenVector",
     "libav",
     kWidenSamples,
     prepareWiden,
     widenOurs,
     widenScalar,
     {AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_U8, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16,
      static_cast<int>(kWidenSamples / 2), nullptr, 0.0}},
    {"centre_mix",
     "android::sixChannelMixCentre|mixVector",
     "libav_nearest_equivalent",
     2 * kMixPairs,
     prepareMix,
     mixOurs,
     mixScalar,
     {AV_CH_LAYOUT_SURROUND, AV_SAMPLE_FMT_S16P, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, kMixPairs,
      "center_mix_level", 0.5}},
    {"ima_interleave",
     "android::imaInterleaveInPlace|interleaveTail|interleaveGroup|interleaveBackwards",
     "libav",
     2 * kImaFrames,
     prepareImaInterleave,
     imaInterleaveOurs,
     imaInterleaveScalar,
     {AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16P, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, kImaFrames,
      nullptr, 0.0}},
    {"float_to_s16",
     "pcmFloatToS16|floatToS16(Sse2|Neon)",
     "libav",
     kFloatFrames,
     prepareFloats,
     floatToS16Ours,
     floatToS16Scalar,
     {AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16, kFloatFrames,
      nullptr, 0.0}},
    {"float_pairs_to_s16",
     "pcmFloatPairsToS16|floatPairsToS16(Sse2|Neon)",
     "libav",
     2 * kFloatFrames,
     prepareFloats,
     floatPairsOurs,
     floatPairsScalar,
     {AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, kFloatFrames,
      nullptr, 0.0}},
    {"float_planes_to_s16_6ch",
     "pcmFloat(Planes|Pairs)?ToS16|float(Pairs)?ToS16(Sse2|Neon)|spreadPlanes|convertBlock",
     "libav",
     kMaxPlanes* kFloatFrames,
     prepareFloats,
     floatPlanesOurs,
     floatPlanesScalar,
     {AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_S16,
      kFloatFrames, nullptr, 0.0}},
    {"s16_pairs_interleave",
     "pcmInterleaveS16Pairs|interleaveS16Pairs(Sse2|Neon)",
     "libav",
     2 * kFloatFrames,
     prepareS16Pairs,
     s16PairsOurs,
     s16PairsScalar,
     {AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16P, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, kFloatFrames,
      nullptr, 0.0}},
};

const size_t kKernelCount = std::size(kKernels);

// Shared by the three rows of a kernel.
const KernelData& kernelData(const KernelCase& kernel) {
    static std::vector<KernelData> made(kKernelCount);
    KernelData& data = made[&kernel - kKernels];
    if (!data.prepared) {
        kernel.prepare(&data);
        data.prepared = true;
    }
    return data;
}

std::vector<int16_t> freshOutput(const KernelCase& kernel, const KernelData& data) {
    return data.initialOutput.empty() ? std::vector<int16_t>(kernel.outputSamples)
                                      : data.initialOutput;
}

const KernelCase* findKernel(const char* name) {
    for (size_t i = 0; i < kKernelCount; ++i) {
        if (strcmp(kKernels[i].name, name) == 0) return &kKernels[i];
    }
    return nullptr;
}

}  // namespace kzbench
