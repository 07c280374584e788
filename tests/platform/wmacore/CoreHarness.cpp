/*
 * Prepares WMA streams and runs them through the core as a state machine. demuxFile() fills a
 * DemuxedStream, whose format initialises a Core and whose payloads go in one by one. After each
 * audecInput() call the core is run until its state asks for more input, so no input is offered
 * while PCM is still waiting. A final drain marks the end of input, and ffmpeg supplies both test
 * files and reference PCM for comparison.
 */
#include "CoreHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

namespace wmacoretest {

namespace {

// Steps one decode loop may take before it counts as stuck.
constexpr int kMaxStepsPerLoop = 100000;

// Ties a libavformat codec id to its WMA format tag and to the place of the 16-bit encode options,
// which differs between the two versions.
struct TagLayout {
    AVCodecID codecId;
    uint16_t formatTag;
    int encodeOptOffset;  // in the codec bytes
};
constexpr TagLayout kTagLayouts[] = {
    {AV_CODEC_ID_WMAV1, 0x0160, 2},
    {AV_CODEC_ID_WMAV2, 0x0161, 4},
};

// Speaker bits: 4 is front centre, 3 is front left plus front right. Any count other than one gets
// the stereo mask.
uint32_t maskFor(uint16_t channels) { return channels == 1 ? 4 : 3; }

}  // namespace

bool demuxFile(const std::string& path, DemuxedStream* stream) {
    AVFormatContext* input = nullptr;
    // A failed open leaves no context behind, so there is nothing to close on this path.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return false;
    bool found = false;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodecParameters* par = index >= 0 ? input->streams[index]->codecpar : nullptr;
        for (const TagLayout& layout : kTagLayouts) {
            // Without an audio stream par is null and every layout is skipped, which leaves found
            // false.
            if (par == nullptr || par->codec_id != layout.codecId) continue;
            WMAFormat& f = stream->format;
            f.wFormatTag = layout.formatTag;
            f.nChannels = static_cast<uint16_t>(par->ch_layout.nb_channels);
            f.nSamplesPerSec = static_cast<uint32_t>(par->sample_rate);
            f.nAvgBytesPerSec = static_cast<uint32_t>(par->bit_rate / 8);
            f.nBlockAlign = static_cast<uint16_t>(par->block_align);
            f.nValidBitsPerSample = 16;
            f.nChannelMask = maskFor(f.nChannels);
            // The two option bytes must lie wholly inside the codec bytes: version 1 needs at
            // least 4 of them, version 2 at least 6. Shorter codec bytes give options of 0.
            f.wEncodeOpt = par->extradata_size >= layout.encodeOptOffset + 2
                               ? AV_RL16(par->extradata + layout.encodeOptOffset)
                               : 0;
            found = true;
        }
        // index may be negative when nothing was found, so the stream is only looked up after a
        // match.
        const AVRational timeBase = found ? input->streams[index]->time_base : AVRational{1, 1};
        AVPacket* packet = av_packet_alloc();
        while (found && av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == index) {
                // The bytes are copied because the unref below releases the packet's data before
                // the next read.
                stream->payloads.emplace_back(packet->data, packet->data + packet->size);
                // Converts to 100 ns units: with a time base of 1/1000, a pts of 1500 becomes
                // 15000000.
                stream->payloadTimes.push_back(
                    av_rescale_q(packet->pts, timeBase, AVRational{1, 10000000}));
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    return found;
}

PCMFormat pcmFormatFor(const WMAFormat& format) {
    return PCMFormat{
        format.nSamplesPerSec, format.nChannels, format.nChannelMask, format.nValidBitsPerSample, 2,
        kPcmSampleInteger};
}

std::vector<int16_t> referenceDecode(const std::string& path) {
    const std::string command = "ffmpeg -v quiet -i '" + path + "' -f s16le -";
    std::vector<int16_t> pcm;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return pcm;
    int16_t chunk[4096];
    size_t got;
    // fread counts whole samples, so got can be used directly as a pointer offset into chunk. The
    // s16le bytes are taken in host order, which presumes a little-endian machine.
    while ((got = fread(chunk, sizeof(int16_t), 4096, pipe)) > 0) {
        pcm.insert(pcm.end(), chunk, chunk + got);
    }
    pclose(pipe);
    return pcm;
}

// The chirp's frequency term itself grows with t, so the pitch rises twice as fast as the term
// does. At 44100 Hz the term climbs by 11025, and the tone sweeps from 200 Hz to about 200 + 2 *
// 11025 = 22250 Hz at the end.
bool encodeTestFile(const std::string& path, const char* codec, int sampleRate, int channels,
                    int bitRate, double seconds) {
    // A chirp, a steady tone and noise: every band and transients carry
    // energy, so the coders' whole paths run.
    const std::string left = "0.3*sin(2*PI*(200+" + std::to_string(sampleRate / 4) + "*t/" +
                             std::to_string(seconds) + ")*t)+0.2*sin(2*PI*440*t)" +
                             "+0.1*(random(0)-0.5)";
    const std::string right = "0.4*sin(2*PI*660*t)*sin(2*PI*3*t)+0.15*(random(1)-0.5)";
    // aevalsrc makes one channel per expression, separated by a bar, so any count other than 1
    // yields stereo.
    const std::string exprs = channels == 1 ? left : left + "|" + right;
    const std::string command = "ffmpeg -v error -y -f lavfi -i \"aevalsrc=" + exprs +
                                ":s=" + std::to_string(sampleRate) +
                                ":d=" + std::to_string(seconds) + "\" -c:a " + codec + " -b:a " +
                                std::to_string(bitRate) + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// mInstance is set only when both creation and initialisation succeed. Otherwise the instance is
// given up here and ready() stays false. Initialisation also writes the first mState, which the
// run loop depends on.
Core::Core(const WMAFormat& format) : mChannels(format.nChannels), mBlockSize(format.nBlockAlign) {
    AudecInstance* instance = audecNew(nullptr, 0);
    const PCMFormat pcm = pcmFormatFor(format);
    const PlayerInfo player{};
    if (instance != nullptr &&
        audecInit(instance, &format, &pcm, &player, &mState, nullptr) == kAudecOk) {
        mInstance = instance;
    } else {
        audecDelete(instance);
    }
}

Core::~Core() { audecDelete(mInstance); }

// Each step lets mState choose between decoding and pulling, and the call made then writes the
// next state. A negative status is counted but does not end the loop; only a state that wants
// input, the done state, an end-of-stream status or the step limit does.
int Core::runUntilInputNeeded(std::vector<int16_t>* pcm, uint32_t pullSamples) {
    int errors = 0;
    if (mPulled.size() < pullSamples * mChannels) mPulled.resize(pullSamples * mChannels);
    for (int step = 0; step < kMaxStepsPerLoop; ++step) {
        if (mState == kAudecStateInput || mState == kAudecStateDone) return errors;
        AudecStatus status = kAudecOk;
        if (mState == kAudecStateDecode) {
            uint32_t ready = 0;
            status = audecDecode(mInstance, &ready, &mState, nullptr);
        } else {
            uint32_t count = 0;
            int64_t time = 0;
            status = audecGetPCM(mInstance, pullSamples, &count, mPulled.data(), pullSamples,
                                 nullptr, &time, &mState);
            EXPECT_LE(count, pullSamples);
            // count is in samples per channel, so it is multiplied by the channel count to get the
            // interleaved length.
            pcm->insert(pcm->end(), mPulled.begin(), mPulled.begin() + count * mChannels);
        }
        if (status < 0) ++errors;
        if (status == kAudecEndOfStream) return errors;
    }
    ADD_FAILURE() << "the core did not settle within " << kMaxStepsPerLoop << " steps";
    return errors;
}

int Core::feedPayload(const std::vector<uint8_t>& payload, uint32_t chunkSize,
                      std::vector<int16_t>* pcm, uint32_t pullSamples) {
    // With 1000-byte blocks, a 3000-byte payload goes in as three new blocks. A 1000-byte payload
    // with a chunkSize of 300 goes in as 300, 300, 300 and 100 bytes, and only the first is
    // flagged new. The step must be above 0, or offset would never advance.
    const bool blockByBlock = payload.size() > mBlockSize;
    const uint32_t step = blockByBlock ? mBlockSize : chunkSize;
    int errors = 0;
    for (size_t offset = 0; offset < payload.size(); offset += step) {
        const uint32_t length =
            static_cast<uint32_t>(std::min<size_t>(step, payload.size() - offset));
        const int32_t newBlock = blockByBlock || offset == 0;
        if (audecInput(mInstance, payload.data() + offset, length, newBlock, 0, 0, 0, &mState,
                       nullptr) < 0) {
            ++errors;
        }
        errors += runUntilInputNeeded(pcm, pullSamples);
    }
    return errors;
}

int Core::drain(std::vector<int16_t>* pcm, uint32_t pullSamples) {
    int errors = 0;
    // No data and a 1 in the argument that feedPayload() leaves at 0 mark the end of input.
    if (audecInput(mInstance, nullptr, 0, 0, 1, 0, 0, &mState, nullptr) < 0) ++errors;
    errors += runUntilInputNeeded(pcm, pullSamples);
    return errors;
}

CoreRun decodeStream(const DemuxedStream& stream, uint32_t chunkSize, uint32_t pullSamples) {
    CoreRun run;
    Core core(stream.format);
    EXPECT_TRUE(core.ready());
    if (!core.ready()) return run;
    for (const std::vector<uint8_t>& payload : stream.payloads) {
        run.errors += core.feedPayload(payload, chunkSize, &run.pcm, pullSamples);
    }
    run.errors += core.drain(&run.pcm, pullSamples);
    EXPECT_EQ(core.state(), kAudecStateDone);
    return run;
}

// The samples are promoted to int before subtracting, so even 32767 against -32768 gives 65535
// without overflow. A difference in length does not show in the result, and an empty sequence
// gives 0, so sizes need a check of their own.
int maxSampleDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}

}  // namespace wmacoretest
