#include "WmaProSession.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace {

// The codec reads its configuration from the codec bytes and the layout
// from their channel mask; the count seeds a layout until then.
bool describeStream(const tWmaProHeader& header, AVCodecContext* codec) {
    codec->sample_rate = static_cast<int>(header.sampleRate);
    codec->bit_rate = static_cast<int64_t>(header.avgBytesPerSec) * 8;
    codec->block_align = header.blockAlign;
    codec->bits_per_coded_sample = header.bitsPerSample;
    av_channel_layout_default(&codec->ch_layout, header.channels);
    // The zeroed padding lets the codec read a little past the end, and keeps the allocation
    // non-empty when there are no codec bytes. The context owns the buffer and frees it with
    // itself.
    codec->extradata = static_cast<uint8_t*>(
        av_mallocz(static_cast<size_t>(header.codecBytesLength) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (codec->extradata == nullptr) return false;
    if (header.codecBytesLength > 0) {
        memcpy(codec->extradata, header.codecBytes, header.codecBytesLength);
    }
    codec->extradata_size = header.codecBytesLength;
    return true;
}

}  // namespace

WmaProSession* WmaProSession::open(const tWmaProHeader& header) {
    if (header.formatTag != kWmaProFormatTag || header.channels < 1 || header.sampleRate < 1 ||
        header.blockAlign < 1) {
        return nullptr;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_WMAPRO);
    if (codec == nullptr) return nullptr;

    WmaProSession* session = new (std::nothrow) WmaProSession();
    if (session == nullptr) return nullptr;
    session->mCodec = avcodec_alloc_context3(codec);
    session->mPacket = av_packet_alloc();
    session->mFrame = av_frame_alloc();
    if (session->mCodec == nullptr || session->mPacket == nullptr || session->mFrame == nullptr ||
        !describeStream(header, session->mCodec) ||
        avcodec_open2(session->mCodec, codec, nullptr) < 0) {
        // The free calls in the destructor accept null members, so one delete covers a failure at
        // any of these steps.
        delete session;
        return nullptr;
    }
    session->mBlockAlign = header.blockAlign;
    return session;
}

WmaProSession::~WmaProSession() {
    av_frame_free(&mFrame);
    av_packet_free(&mPacket);
    avcodec_free_context(&mCodec);
}

int32_t WmaProSession::outputChannels() const {
    if (mConverter.outputChannels() > 0) return mConverter.outputChannels();
    // Until a first frame has configured the converter, the answer comes from the codec's own
    // layout, capped at two.
    return mCodec->ch_layout.nb_channels >= 2 ? 2 : 1;
}

int32_t WmaProSession::decode(const uint8_t* payload, int32_t length, int16_t* pcm,
                              int32_t capacityBytes) {
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm);
    int32_t written = 0;
    // A tail shorter than one block is not decoded: 2500 bytes in blocks of 1000 give two packets.
    // open refuses a block size below 1, so the offset always advances.
    for (int32_t offset = 0; length - offset >= mBlockAlign; offset += mBlockAlign) {
        written += decodePacket(payload + offset, out + written, capacityBytes - written);
    }
    return written;
}

int32_t WmaProSession::decodePacket(const uint8_t* packet, uint8_t* out, int32_t roomBytes) {
    // Every packet opens with a 4-bit sequence number. The caller never
    // says it sought, so a packet that does not follow the last one starts
    // the codec again as at the stream's start: it forgets the overlap of
    // the audio before the jump and drops the frame it cannot complete.
    const int32_t sequence = packet[0] >> 4;
    if (mNextSequence >= 0 && sequence != mNextSequence) avcodec_flush_buffers(mCodec);
    mNextSequence = (sequence + 1) & 0xF;
    // The codec copies an unowned packet (with the padding it needs) before
    // reading it.
    mPacket->data = const_cast<uint8_t*>(packet);
    mPacket->size = mBlockAlign;
    const int sent = avcodec_send_packet(mCodec, mPacket);
    av_packet_unref(mPacket);
    if (sent < 0) return 0;

    int32_t written = 0;
    while (avcodec_receive_frame(mCodec, mFrame) == 0) {
        written += convertFrame(out + written, roomBytes - written);
        av_frame_unref(mFrame);
    }
    return written;
}

int32_t WmaProSession::convertFrame(uint8_t* out, int32_t roomBytes) {
    const AVSampleFormat format = static_cast<AVSampleFormat>(mFrame->format);
    if (!mConverter.matches(mFrame->ch_layout, format, mFrame->sample_rate) &&
        !mConverter.configure(mFrame->ch_layout, format, mFrame->sample_rate)) {
        return 0;
    }
    // Frames that do not fit are dropped; the room is counted in bytes so
    // that it holds whatever the channel count.
    const int32_t frameBytes = mConverter.outputChannels() * 2;
    // For stereo, 4099 bytes of room hold 4099 / 4 = 1024 frames, and 4096 bytes are reported.
    const int frames = mConverter.convert(mFrame->extended_data, mFrame->nb_samples,
                                          reinterpret_cast<int16_t*>(out), roomBytes / frameBytes);
    return frames * frameBytes;
}
