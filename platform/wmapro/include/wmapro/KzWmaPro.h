#pragma once

#include <cstdint>

// libkzwmapro: the WMA Pro decoding library that the WMA Pro decoder of the
// plugin opens at run time (dlopen "libkzwmapro.so") and reaches through the
// four C entry points below, resolved by name.
//
// Header bytes (InitWmaPro): the audio stream's WAVEFORMATEX as an ASF
// stream properties object carries it, followed by its codec bytes, all
// little-endian:
//   offset  0  uint16  format tag, 0x0162 for WMA Pro
//   offset  2  uint16  channel count, 1 or more (the codec takes up to 8)
//   offset  4  uint32  sample rate in Hz
//   offset  8  uint32  average bytes per second
//   offset 12  uint16  block alignment: bytes of one WMA Pro packet, > 0
//   offset 14  uint16  bits per sample
//   offset 16  uint16  count N of codec bytes that follow
//   offset 18  N bytes codec bytes (WMA Pro needs 18: channel mask, flags, ...)
// The header length given may be larger than 18 + N; the rest is ignored.
//
// Payload bytes (DecodeWmaPro): one ASF payload of the stream, that is a
// whole number of packets of block-alignment bytes each. A shorter rest at
// the end of a payload is not a whole packet and is dropped. The codec
// carries its state from one packet to the next. Nothing tells the library
// of a seek: a packet whose sequence number (its first four bits) does not
// follow the last packet's starts the codec again as at the stream's start,
// so that the audio after a jump is not laid over the audio before it. A
// jump by a multiple of sixteen packets looks like a packet that follows.
//
// PCM: interleaved signed 16-bit little-endian samples at the stream's rate.
// Mono and stereo streams keep their channels; a stream of more channels is
// mixed to stereo with libswresample's default matrix (left = (FL + 0.7071
// (FC + BL + SL)) / n, right likewise, n = 1 + 0.7071 for the centre and
// each surround channel of one side: 2.4142 for 5.1, 3.1213 for 7.1; the
// low-frequency channel dropped), rounded and clipped to 16 bits. One call never
// writes more than kWmaProPcmCapacity bytes; PCM decoded past that is
// dropped.

typedef void* WmaProHandle;

// Bytes the PCM destination of DecodeWmaPro must hold.
constexpr int32_t kWmaProPcmCapacity = 3145728;

// Results of the entry points.
enum : int32_t {
    kWmaProOk = 0,
    kWmaProBadArgument = -1,  // null pointer or negative length
    kWmaProBadHeader = -2,    // header too short, not WMA Pro, or refused by the codec
    kWmaProNoMemory = -3,
    kWmaProNoHandle = -4,  // the handle given is null
};

extern "C" {

// Opens a decoder for the stream that the header bytes describe. On success
// *handle holds the new handle and *headerBytesUsed the bytes taken up
// (18 + N); on failure *handle is null and *headerBytesUsed 0.
typedef int32_t (*InitWmaProFn)(const uint8_t* header, int32_t headerLength,
                                int32_t* headerBytesUsed, WmaProHandle* handle);
// Names the ASF stream number that the payloads belong to. The payloads
// carry that stream's bytes alone, so a valid number (1..127) is all that is
// asked; another gives kWmaProBadArgument.
typedef int32_t (*SetAudioStreamNoFn)(int32_t streamNumber, WmaProHandle handle);
// Decodes one payload into pcm (kWmaProPcmCapacity bytes). *pcmBytes gets
// the bytes written, *channels the channel count of the PCM (1 or 2).
// Packets the codec refuses are skipped; they give no PCM.
typedef int32_t (*DecodeWmaProFn)(const uint8_t* payload, int32_t payloadLength, int16_t* pcm,
                                  int32_t* pcmBytes, int32_t* channels, WmaProHandle handle);
// Releases a handle that InitWmaPro made.
typedef int32_t (*EndWmaProFn)(WmaProHandle handle);

int32_t InitWmaPro(const uint8_t* header, int32_t headerLength, int32_t* headerBytesUsed,
                   WmaProHandle* handle);
int32_t SetAudioStreamNo(int32_t streamNumber, WmaProHandle handle);
int32_t DecodeWmaPro(const uint8_t* payload, int32_t payloadLength, int16_t* pcm, int32_t* pcmBytes,
                     int32_t* channels, WmaProHandle handle);
int32_t EndWmaPro(WmaProHandle handle);
}
