#pragma once

#include <cstdint>
#include <vector>

#include "framework/Errors.h"
#include "framework/MediaBuffer.h"
#include "framework/MetaData.h"
#include "framework/RefBase.h"

namespace android {

// RefBase is a virtual base, as the device framework declares it: a class
// that is both a MediaSource and another RefBase descendant has one count,
// and a plugin built against this header lays out its objects as the host does.
class MediaSource : public virtual RefBase {
public:
    // Options of one read: currently only a seek request.
    struct ReadOptions {
        enum SeekMode {
            SEEK_PREVIOUS_SYNC,
            SEEK_NEXT_SYNC,
            SEEK_CLOSEST_SYNC,
            SEEK_CLOSEST,
        };

        ReadOptions();
        void reset();
        void setSeekTo(int64_t timeUs, SeekMode mode = SEEK_CLOSEST_SYNC);
        void clearSeekTo();
        bool getSeekTo(int64_t* timeUs, SeekMode* mode) const;

    private:
        bool mSeeking;
        int64_t mSeekTimeUs;
        SeekMode mSeekMode;
    };

    MediaSource();

    virtual status_t start(MetaData* params = nullptr) = 0;
    virtual status_t stop() = 0;
    virtual sp<MetaData> getFormat() = 0;
    // On OK *buffer holds one buffer that the caller releases.
    virtual status_t read(MediaBuffer** buffer, const ReadOptions* options = nullptr) = 0;
    virtual status_t pause();
    virtual status_t setBuffers(const std::vector<MediaBuffer*>& buffers);

protected:
    ~MediaSource() override;
};

}  // namespace android
