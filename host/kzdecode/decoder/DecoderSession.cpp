/*
 * Takes one input from its path to a decoder that has been made but not started. open() must
 * succeed first, because init() and facts() use the track it stores; facts() also needs the tap
 * that init() creates. The decoder reads the track through that tap, whose leading bytes then feed
 * the facts.
 */
#include "DecoderSession.h"

#include "DecoderRules.h"
#include "EnabledDecoders.h"
#include "InputStream.h"

namespace kzdecode {

namespace {

// Reads the track's first buffer through the tap, unless a read already
// passed it, so that the tap keeps its leading bytes.
void readFirstBufferOnce(TrackTap* tap) {
    // Leading bytes already present mean that a read has passed the tap, for instance during the
    // decoder's construction. A failed read is ignored and simply leaves fewer facts.
    if (!tap->leadingBytes().empty()) return;
    tap->start();
    android::MediaBuffer* buffer = nullptr;
    if (tap->read(&buffer) == android::OK && buffer != nullptr) buffer->release();
    tap->stop();
}

}  // namespace

bool DecoderSession::open(const std::string& path, std::string* error, kzhost::Contents* contents) {
    mPath = path;
    mTrack = kzhost::TrackExtractor::open(path.c_str(), mHost, error, mTrackChoice, contents);
    return mTrack != nullptr;
}

DecoderSession::Init DecoderSession::init(CreateKzAudioDecoderFunc factory,
                                          const std::string& noFactory, bool readFirstBuffer) {
    mName = mNameChoice.empty() ? mTrack->decoderName() : mNameChoice;
    mRefusal = refuseUnfitDecoder(mName, mTrack->decoderName(), *mTrack->getFormat(),
                                  kzhost::InputStream::nameInMessages(mPath.c_str()));
    // The tap is made even for an unfit decoder, since the first-buffer read and facts() below
    // depend on it.
    mTap = new TrackTap(mTrack);
    const bool unfit = !mRefusal.empty();
    if (unfit) {
        mNoDecoder = "the decoder cannot take the track";
    } else if (factory == nullptr) {
        mNoDecoder = noFactory;
    } else {
        mDecoder = factory(mTap, mName.c_str());
        if (mDecoder == nullptr) {
            mNoDecoder = "the plugin returned no decoder for \"" + mName + "\"";
        }
    }
    if (mDecoder != nullptr) {
        const char* component = "";
        mDecoder->getFormat()->findCString(android::kKeyDecoderComponent, &component);
        mComponent = component;
    }
    // This has to come after the factory call, which may already have read the buffer, and before
    // facts(), which parses its bytes.
    if (readFirstBuffer) readFirstBufferOnce(mTap.get());
    if (unfit) return Init::kUnfit;
    // The refusal is empty at this point, so nothing is lost. It may be filled even when
    // kNoDecoder is returned.
    mRefusal = knownFailure(mName, facts());
    if (mDecoder == nullptr) return Init::kNoDecoder;
    return mRefusal.empty() ? Init::kReady : Init::kKnownFailure;
}

std::string DecoderSession::noDecoderExplained() const {
    const DecoderConfig config = readDecoderConfig();
    std::string reason = mNoDecoder + ": the name is ";
    // A name the plugin does not have at all is most likely mistyped.
    if (whatDecoderDecodes(mName) == nullptr) {
        return reason + "not in the decoder table, whose names are " + decoderNames() +
               (config.set ? " (\"media.decoder.cfg\" is \"" + config.value + "\")"
                           : " (\"media.decoder.cfg\" is unset)");
    }
    if (config.set) {
        return reason + "not enabled by \"media.decoder.cfg\" (\"" + config.value +
               "\") or not in the decoder table";
    }
    return reason + "not in the decoder table (\"media.decoder.cfg\" is unset)";
}

TrackFacts DecoderSession::facts() {
    // The strong pointer keeps the decoder's format alive while the raw pointer is in use below.
    const android::sp<android::MetaData> decoded = mDecoder ? mDecoder->getFormat() : nullptr;
    return gatherTrackFacts(*mTrack->getFormat(), mTap->leadingBytes(), decoded.get());
}

}  // namespace kzdecode
