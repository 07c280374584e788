/*
 * Hands the tests their AAC streams, each made on the first call of its accessor and kept in a
 * function-local static, so that later calls return the same object without running ffmpeg again.
 * Most go through encode, which writes an ADTS file and cuts it into units; implicitSbrPs reads a
 * file of the corpus instead. A stream that could not be had is an empty EncodedStream, not a test
 * failure, so callers check for it.
 */
#include "AacTestStreams.h"

#include <fstream>

namespace kztest {

namespace {

EncodedStream encode(const std::string& name, int seconds, const std::string& options) {
    EncodedStream s;
    // The encodes share one folder and overwrite existing files, so two streams need different
    // names.
    s.path = encodeAac(name + ".aac", seconds, options);
    if (!s.path.empty()) s.stream = splitAdts(s.path);
    return s;
}

}  // namespace

const EncodedStream& lcStereo44100() {
    static const EncodedStream s = encode("lc_stereo_44100", 3, "-ar 44100 -ac 2 -b:a 128k");
    return s;
}

const EncodedStream& lcSurround48000() {
    static const EncodedStream s =
        encode("lc_surround_48000", 2, "-ar 48000 -af aformat=channel_layouts=5.1 -b:a 320k");
    return s;
}

const EncodedStream& mainStereo48000() {
    static const EncodedStream s =
        encode("main_stereo_48000", 2, "-profile:a aac_main -ar 48000 -ac 2 -b:a 128k");
    return s;
}

const EncodedStream& mainMono44100() {
    static const EncodedStream s =
        encode("main_mono_44100", 1, "-profile:a aac_main -ar 44100 -ac 1 -b:a 64k");
    return s;
}

const EncodedStream& mainSurround48000() {
    static const EncodedStream s = encode(
        "main_surround_48000", 1, "-profile:a aac_main -ar 48000 -af aformat=channel_layouts=5.1");
    return s;
}

const EncodedStream& mainOctal48000() {
    static const EncodedStream s = encode(
        "main_octal_48000", 1, "-profile:a aac_main -ar 48000 -af aformat=channel_layouts=7.1");
    return s;
}

const EncodedStream& mainOctal24000() {
    static const EncodedStream s = encode(
        "main_octal_24000", 1, "-profile:a aac_main -ar 24000 -af aformat=channel_layouts=7.1");
    return s;
}

const EncodedStream& implicitSbrPs() {
    static const EncodedStream s = [] {
        EncodedStream e;
        const std::string path =
            std::string(KZ_CORPUS_DIR) + "/he-aac-v2/ct_decodercheck/sbr_i-ps_i.aac";
        // Without this check an absent corpus would still leave a path set, and an empty path is
        // what marks the stream as missing.
        if (std::ifstream(path).good()) {
            e.path = path;
            e.stream = splitAdts(path);
        }
        return e;
    }();
    return s;
}

}  // namespace kztest
