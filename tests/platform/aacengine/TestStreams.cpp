/*
 * Builds an ffmpeg command for a synthetic signal, has it encoded to an .m4a file and demuxes that
 * into a track. The signal is a formula, so no audio files need to be stored with the tests.
 */
#include "TestStreams.h"

#include <gtest/gtest.h>

namespace aactest {
namespace {

// The tone runs from 330 Hz on channel 0 to 880 Hz on channel 5, and the clicks come 0.05 s apart
// from one channel to the next, so no two channels are alike. The amplitudes add up to 0.9, which
// leaves room below clipping.
std::string channelExpression(int channel) {
    const std::string f = std::to_string(330 + 110 * channel);
    // A tone, a slow sweep, and a click train every 0.37 s for short windows.
    return "0.3*sin(2*PI*" + f + "*t)+0.2*sin(2*PI*(100+900*t)*t)+0.4*lt(mod(t+" +
           std::to_string(channel) + "*0.05,0.37),0.003)*sin(2*PI*3000*t)";
}

std::string signal(const EncodedStream& stream) {
    // Any other layout name counts as one channel.
    const int channels = std::string(stream.layout) == "5.1"      ? 6
                         : std::string(stream.layout) == "stereo" ? 2
                                                                  : 1;
    std::string expressions;
    for (int channel = 0; channel < channels; ++channel) {
        // aevalsrc takes one expression per channel, separated by bars.
        expressions += (channel ? "|" : "") + channelExpression(channel);
    }
    return "-f lavfi -i \"aevalsrc='" + expressions + "':s=" + std::to_string(stream.sampleRate) +
           ":c=" + stream.layout + ":d=3\"";
}

}  // namespace

std::string encodeStream(const EncodedStream& stream) {
    return encodeWithFfmpeg(signal(stream) + " -c:a aac -aac_pns 0 " + stream.options,
                            std::string(stream.name) + ".m4a");
}

AacTrack loadEncoded(const EncodedStream& stream) {
    AacTrack track;
    const std::string path = encodeStream(stream);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not encode " << stream.name;
    EXPECT_TRUE(!path.empty() && loadAacTrack(path, &track)) << "cannot demux " << path;
    return track;
}

}  // namespace aactest
