/*
 * Makes noise WAV files with ffmpeg and sox, and turns trace lines and ffprobe output into
 * timelines that tests can compare. The three entry points keep no state between calls and can be
 * used in any order. makeWav and probeTimeline run external tools and report failure through their
 * result and *error, while stampedBuffers only does arithmetic on a trace already read.
 */
#include "HostFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace kzhost_test {

std::string makeWav(const kztest::TempDir& dir, const WavRecipe& recipe, std::string* error) {
    const std::string path = dir.file(std::string(recipe.name) + ".wav");
    const bool plain = recipe.channels <= 2;
    const std::string made = plain ? path : dir.file(std::string(recipe.name) + "-ext.wav");
    // One independent noise source per channel, joined.
    std::string graph;
    std::string inputs;
    // Seeds 11, 12 and so on make the channels differ yet repeat from run to run. Three channels
    // give sources [n0], [n1] and [n2], which amerge joins in that order.
    for (int c = 0; c < recipe.channels; ++c) {
        graph += "anoisesrc=r=" + std::to_string(recipe.sampleRate) +
                 ":a=0.6:c=white:seed=" + std::to_string(11 + c) + "[n" + std::to_string(c) + "];";
        inputs += "[n" + std::to_string(c) + "]";
    }
    // The noise sources have no end of their own; atrim sets the exact length in frames.
    graph += inputs + "amerge=inputs=" + std::to_string(recipe.channels) +
             ",atrim=end_sample=" + std::to_string(recipe.frames);
    if (recipe.channels == 1) {
        graph = "anoisesrc=r=" + std::to_string(recipe.sampleRate) +
                ":a=0.6:c=white:seed=11,atrim=end_sample=" + std::to_string(recipe.frames);
    }
    if (!kztest::makeFixture({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", graph,
                              "-c:a", recipe.codec, made},
                             error)) {
        return "";
    }
    if (!plain && !kztest::makeFixture({"sox", made, "-t", "wavpcm", path}, error)) return "";
    return path;
}

std::vector<StampedBuffer> stampedBuffers(const std::vector<kztest::TraceLine>& trace,
                                          int channels) {
    std::vector<StampedBuffer> buffers;
    // Two bytes per 16-bit sample; a channel count below 1 is taken as 1, which keeps the divisor
    // above zero. With two channels, 8192 bytes are 2048 frames, so the next buffer starts at
    // frame 2048.
    const size_t frameBytes = 2 * static_cast<size_t>(channels > 0 ? channels : 1);
    size_t frame = 0;
    for (const kztest::TraceLine& line : trace) {
        if (line.status != 0 || line.bytes == 0) continue;
        buffers.push_back({line.timeUs, frame, line.bytes / frameBytes});
        frame += line.bytes / frameBytes;
    }
    return buffers;
}

namespace {

// The fields of one line of ffprobe's csv output, the section name first.
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream text(line);
    for (std::string field; std::getline(text, field, ',');) fields.push_back(field);
    return fields;
}

// The whole field must be a number: "0.5" gives 500000, while "N/A" and an empty field return
// false and leave *us alone.
bool parseMicroseconds(const std::string& seconds, long long* us) {
    char* end = nullptr;
    const double value = strtod(seconds.c_str(), &end);
    if (end == seconds.c_str() || *end != '\0') return false;
    *us = std::llround(value * 1e6);
    return true;
}

}  // namespace

// Results are appended, so pass a fresh timeline; after a failure it may be partly filled.
bool probeTimeline(const std::string& path, const std::vector<std::string>& inputArgs, bool decode,
                   TrackTimeline* timeline, std::string* error) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    argv.insert(argv.end(), inputArgs.begin(), inputArgs.end());
    const char* entries = decode ? "stream=time_base:packet=pts_time:frame=pts_time,nb_samples"
                                 : "stream=time_base:packet=pts_time";
    argv.insert(argv.end(),
                {"-select_streams", "a:0", "-show_entries", entries, "-of", "csv=p=1", path});
    const kztest::CommandResult probe = kztest::runCommand(argv);
    if (!probe.started || probe.exitCode != 0) {
        *error = "ffprobe failed on " + path + ": " + probe.err;
        return false;
    }
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = csvFields(line);
        long long us = 0;
        long long num = 0;
        long long den = 0;
        if (f.size() >= 2 && f[0] == "packet" && parseMicroseconds(f[1], &us)) {
            timeline->packetTimesUs.push_back(us);
        } else if (f.size() >= 3 && f[0] == "frame") {
            // A frame without a time is kept, unlike such a packet, so that its samples still
            // count; us then stays 0.
            const bool timed = parseMicroseconds(f[1], &us);
            timeline->frames.push_back({timed, us, atoll(f[2].c_str())});
        } else if (f.size() >= 2 && f[0] == "stream" &&
                   sscanf(f[1].c_str(), "%lld/%lld", &num, &den) == 2 && den > 0) {
            // A time base of 1/44100 gives a tick of about 22.68 microseconds.
            timeline->tickUs = 1e6 * static_cast<double>(num) / static_cast<double>(den);
        }
    }
    // tickUs starts at 0, so a missing stream line fails here even when ffprobe exits with 0.
    if (timeline->packetTimesUs.empty() || timeline->tickUs <= 0 ||
        (decode && timeline->frames.empty())) {
        *error = "ffprobe told too little of " + path + ":\n" + probe.out;
        return false;
    }
    return true;
}

}  // namespace kzhost_test
