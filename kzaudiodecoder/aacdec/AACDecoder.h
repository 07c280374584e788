#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "aacdec/AacFrameDecoder.h"
#include "aacengine/AacDecoderExternal.h"
#include "common/DecoderSource.h"

namespace android {

// Decodes raw AAC access units of a track described by an AudioSpecificConfig
// into interleaved 16-bit PCM. The fixed-point engine takes AAC LC and LTP
// (with SBR and parametric stereo) as stereo; the streams it refuses go to
// FAAD2. The choice is made once, when the decoder configures itself, and
// lives on as its frame decoder.
class AACDecoder : public DecoderSource {
public:
    explicit AACDecoder(const sp<MediaSource>& source);

    status_t read(MediaBuffer** out, const ReadOptions* options = nullptr) override;

protected:
    ~AACDecoder() override;

private:
    status_t prepareStart(size_t* outputBytes) override;
    // stop frees the engine state.
    void onStop() override;

    // Sets up the engine (or FAAD2) for the track's configuration: OK,
    // UNKNOWN_ERROR when the engine cannot be set up, ERROR_UNSUPPORTED when
    // no decoder accepts the stream.
    status_t initCheck();
    // Hands the configuration to the engine, and to FAAD2 when the engine
    // refuses it; picks the frame decoder.
    status_t configure(const uint8_t* config, size_t length);
    status_t initFaad(const uint8_t* config, size_t length);
    void clearExternal();
    // Prepares the allocated engine block; on failure the block is freed.
    bool initEngineState();
    // Sets the engine up again on the stored configuration, as construction
    // did: the history of every decoding tool is gone.
    bool restartEngine();

    // Decodes frames until one is handed out, reading source buffers as
    // needed; on OK *buffer is the acquired output buffer.
    status_t decodeNextFrame(MediaBuffer** buffer, const ReadOptions* options, int64_t seekTimeUs,
                             tAacFrame* frame);
    // Takes the rate of the first frame since start as the output's:
    // INFO_FORMAT_CHANGED when it is not the announced one.
    status_t takeOutputRate();
    void advanceInput(int32_t usedBytes);
    void freeEngineState();

    tAacDecoderExternal* mExternal;
    void* mEngineState;
    status_t mInitCheck;
    // The engine or FAAD2, as configuration chose; null until then.
    std::unique_ptr<AacFrameDecoder> mFrameDecoder;

    std::vector<uint8_t> mConfig;  // the AudioSpecificConfig the engine was set up with
};

}  // namespace android
