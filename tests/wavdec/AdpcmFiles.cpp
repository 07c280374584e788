/*
 * Splits a WAV file into its header bytes, format fields and payload, and decodes it by three
 * routes: sox, the decoder made in this process, and the kzdecode program. Each route ends in
 * 16-bit samples, so results can be compared directly. A WavFile filled by readWavFile feeds the
 * rest: writeTruncated cuts shorter files from it, and decodeThroughFactory replays its payload as
 * track buffers. The two external routes work on paths and leave their output files on disk.
 */
#include "AdpcmFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "DecoderHarness.h"
#include "EndToEnd.h"
#include "WavTestUtil.h"

using namespace android;

namespace kztest {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The high half is widened before the shift, so a value with its top bit set does not overflow a
// signed int.
uint32_t le32(const uint8_t* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool readBytes(const std::string& path, Bytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::vector<int16_t> toSamples(const uint8_t* p, size_t bytes) {
    std::vector<int16_t> s(bytes / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(le16(p + 2 * i));
    return s;
}

}  // namespace

// Walks the chunks until the first data chunk that follows a usable fmt chunk; a data chunk met
// earlier is skipped. On false, file may already hold format fields.
bool readWavFile(const std::string& path, WavFile* file) {
    Bytes bytes;
    if (!readBytes(path, &bytes) || bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 ||
        memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t size = le32(chunk + 4);
        const size_t body = at + 8;
        if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && body + size <= bytes.size()) {
            // info is always 20 bytes, zero-filled where the chunk is shorter: a 16-byte fmt
            // leaves the last four bytes zero.
            file->info.assign(20, 0);
            memcpy(file->info.data(), chunk + 8, size < 18 ? size : 18);
            if (size >= 20) memcpy(file->info.data() + 18, chunk + 8 + 18, 2);
            file->formatTag = le16(chunk + 8);
            file->channels = le16(chunk + 10);
            file->sampleRate = le32(chunk + 12);
            file->blockAlign = le16(chunk + 20);
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0 && haveFormat) {
            // A data size running past the end of the file is cut to the bytes present.
            const size_t end = body + size < bytes.size() ? body + size : bytes.size();
            // head ends right after the data chunk's size field; writeTruncated relies on this to
            // find that field.
            file->head.assign(bytes.begin(), bytes.begin() + body);
            file->payload.assign(bytes.begin() + body, bytes.begin() + end);
            return true;
        }
        // Chunks start at even offsets: a 17-byte body at 20 puts the next chunk at 38.
        at = body + size + (size & 1);
    }
    return false;
}

// payloadBytes must not exceed the payload's size. With a 48-byte head and 100 payload bytes, the
// RIFF size becomes 140 and the data size at offset 44 becomes 100.
bool writeTruncated(const WavFile& file, size_t payloadBytes, const std::string& path) {
    Bytes out = file.head;
    out.insert(out.end(), file.payload.begin(), file.payload.begin() + payloadBytes);
    putLe32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
    putLe32(out.data() + file.head.size() - 4, static_cast<uint32_t>(payloadBytes));
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(o);
}

std::string makeTempDir() {
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/kz-adpcm-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

bool runQuietly(const std::string& command) {
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool soxReference(const std::string& path, const WavFile& file, std::vector<int16_t>* samples) {
    const std::string raw = path + ".sox.raw";
    if (!runQuietly("sox '" + path + "' -t raw -e signed -b 16 '" + raw + "'")) return false;
    Bytes bytes;
    if (!readBytes(raw, &bytes)) return false;
    std::vector<int16_t> mono = toSamples(bytes.data(), bytes.size());
    if (file.formatTag == 0x11 && file.channels == 1) {
        samples->clear();
        // Mono of this format is doubled into left and right: 5, -3 becomes 5, 5, -3, -3.
        for (int16_t s : mono) samples->insert(samples->end(), {s, s});
    } else {
        *samples = mono;
    }
    return true;
}

FileDecode decodeThroughFactory(const WavFile& file, size_t bufferBytes, bool inBand) {
    sp<ScriptedSource> source = new ScriptedSource(trackFormat(
        file.channels, static_cast<int32_t>(file.sampleRate), inBand ? nullptr : &file.info));
    if (inBand) source->add(Step::buffer(file.info));
    // Zero bufferBytes sends the whole payload as one buffer. Otherwise the last buffer takes the
    // rest: 2500 bytes by 1024 gives 1024, 1024 and 452.
    const size_t step = bufferBytes ? bufferBytes : file.payload.size();
    for (size_t at = 0; at < file.payload.size(); at += step) {
        const size_t n = std::min(step, file.payload.size() - at);
        Bytes part(file.payload.begin() + at, file.payload.begin() + at + n);
        source->add(at == 0 ? Step::timed(part, 0) : Step::buffer(part));
    }

    FileDecode out;
    sp<MediaSource> decoder = createDecoder("WAV", source);
    if (decoder == nullptr || decoder->start() != OK) {
        out.end = UNKNOWN_ERROR;
        return out;
    }
    const Decoded decoded = readAll(decoder, FormatChanges::kAreReadPast);
    out.samples = decoded.pcm();
    out.end = decoded.end;
    // Asked only after all reads, so it reflects any format change met on the way.
    decoder->getFormat()->findInt32(kKeyChannelCount, &out.channels);
    decoder->stop();
    return out;
}

bool decodeWithKzdecode(const std::string& path, const std::string& dir,
                        std::vector<int16_t>* samples, int32_t* channels) {
    // The name is fixed, so calls sharing a dir overwrite each other's output and must not
    // overlap.
    const std::string out = dir + "/kzdecode-out.wav";
    if (runKzdecode({path, "--no-trim", "-q", "-o", out}).exitCode != 0) return false;
    WavFile decoded;
    if (!readWavFile(out, &decoded) || decoded.formatTag != 1) return false;
    *samples = toSamples(decoded.payload.data(), decoded.payload.size());
    *channels = decoded.channels;
    return true;
}

}  // namespace kztest
