#pragma once

namespace kzhost {

// How the host presents a track to its decoder, chosen on the command line.
struct HostOptions {
    // Where a WAV track's 20-byte format record travels: in the track format
    // (kKeyWavInfo) or as the track's first buffer.
    enum class WavInfo { kMeta, kInband };
    // What configures an AAC track: an elementary stream descriptor
    // (kKeyESDS) or the bare AudioSpecificConfig (kKeyAacInfo).
    enum class AacConfig { kEsds, kRaw };

    WavInfo wavInfo = WavInfo::kMeta;
    AacConfig aacConfig = AacConfig::kEsds;
};

}  // namespace kzhost
