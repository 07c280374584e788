#!/usr/bin/env python3
"""Writes the seed inputs of the decoder fuzz targets into fuzz/seeds/<target>/.

Each seed follows the track layout FuzzTrack reads: flags, channel count,
rate, the codec keys the flags select, then buffer and seek events.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def wav_info(tag, channels, rate, bits, block_align=0, samples_per_block=0):
    byte_rate = rate * channels * bits // 8
    return struct.pack('<HHIIHHHH', tag, channels, rate, byte_rate, block_align, bits, 2,
                       samples_per_block)


def track(flags, channels, rate, keys=b''):
    return struct.pack('<BBI', flags, channels, rate) + keys


def timed(payload, time_ms):
    return struct.pack('<BHI', 0, len(payload), time_ms) + payload


def untimed(payload):
    return struct.pack('<BH', 5, len(payload)) + payload


def seek(time_ms):
    return struct.pack('<BI', 6, time_ms)


def tone(frames, channels):
    out = bytearray()
    for i in range(frames):
        for c in range(channels):
            out += struct.pack('<h', int(8000 * math.sin(i * (0.05 + 0.03 * c))))
    return bytes(out)


def write(target, name, data):
    folder = os.path.join(HERE, 'seeds', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def wav_seeds():
    info = wav_info(1, 2, 44100, 16)
    pcm = tone(600, 2)
    write('fuzz_decoder_wav', 'pcm16-meta', track(1, 2, 44100, bytes([len(info)]) + info) +
          timed(pcm[:1000], 0) + timed(pcm[1000:], 10) + seek(5) + timed(pcm, 5))
    write('fuzz_decoder_wav', 'pcm8-inband',
          track(0, 1, 8000) + untimed(wav_info(1, 1, 8000, 8)) + timed(bytes(range(256)) * 4, 0))
    # IMA ADPCM, mono, 256-byte blocks: header sample 0, index 0, then codes.
    ima_block = struct.pack('<hBB', 0, 0, 0) + bytes((i * 37) & 0xff for i in range(252))
    ima = wav_info(0x11, 1, 8000, 4, 256, 505)
    write('fuzz_decoder_wav', 'ima-mono', track(1, 1, 8000, bytes([len(ima)]) + ima) +
          timed(ima_block * 3, 0) + seek(20) + timed(ima_block[:100], 20))
    # Microsoft ADPCM, stereo, 512-byte blocks.
    ms_header = struct.pack('<BBhhhhhh', 0, 1, 16, 16, 0, 0, 0, 0)
    ms_block = ms_header + bytes((i * 91) & 0xff for i in range(512 - len(ms_header)))
    ms = wav_info(2, 2, 22050, 4, 512, 500)
    write('fuzz_decoder_wav', 'ms-stereo', track(1, 2, 22050, bytes([len(ms)]) + ms) +
          timed(ms_block * 2, 0) + seek(40) + timed(ms_block, 40))


def adpcm_block_seeds():
    # The block targets read their geometry, then blocks until the end.
    ima_block = struct.pack('<hBB', 0, 0, 0) + bytes((i * 37) & 0xff for i in range(252))
    write('fuzz_ima_adpcm', 'mono-256', struct.pack('<BHH', 1, 4, 256) + ima_block * 2)
    stereo = struct.pack('<hBBhBB', 100, 10, 0, -100, 88, 0) + bytes(
        (i * 53) & 0xff for i in range(504))
    write('fuzz_ima_adpcm', 'stereo-512-short-last',
          struct.pack('<BHH', 2, 4, 512) + stereo + stereo[:77])
    mono = struct.pack('<Bhhh', 1, 16, 100, 50) + bytes((i * 91) & 0xff for i in range(249))
    write('fuzz_ms_adpcm', 'mono-256', struct.pack('<BBHH', 0, 1, 256, 500) + mono * 2)
    ms_header = struct.pack('<BBhhhhhh', 0, 6, 16, 300, 0, -5, 7, 9)
    stereo = ms_header + bytes((i * 29) & 0xff for i in range(512 - len(ms_header)))
    write('fuzz_ms_adpcm', 'stereo-budget-reset',
          struct.pack('<BBHHI', 3, 2, 512, 500, 1024) + stereo * 3 + stereo[:40])


class Bits:
    """Big-endian bit fields, as AAC configurations are written."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]
        return self

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(
            int(''.join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def asc(object_type, sampling_index, channel_config):
    """An AudioSpecificConfig head: object type, sampling index, channels."""
    return Bits().put(object_type, 5).put(sampling_index, 4).put(channel_config, 4)


def audio_specific_config_seeds():
    # First byte: bit 0 allows SBR, the rest is the start bit.
    sbr = bytes([1])
    ga = (0, 3)  # frameLengthFlag, dependsOnCoreCoder, extensionFlag all clear
    write('fuzz_audio_specific_config', 'lc-44100-stereo', sbr + asc(2, 4, 2).put(*ga).bytes())
    write('fuzz_audio_specific_config', 'lc-22050-implicit-sbr',
          sbr + asc(2, 7, 1).put(*ga).bytes())
    write('fuzz_audio_specific_config', 'hierarchical-ps',
          sbr + asc(29, 6, 1).put(3, 4).put(2, 5).put(*ga).bytes())
    write('fuzz_audio_specific_config', 'sync-extension-sbr-ps',
          sbr + asc(2, 6, 1).put(*ga).put(0x2B7, 11).put(5, 5).put(1, 1).put(3, 4)
          .put(0x548, 11).put(1, 1).bytes())
    write('fuzz_audio_specific_config', 'escaped-rate-refused',
          bytes([0]) + Bits().put(4, 5).put(15, 4).put(44100, 24).put(1, 4).put(*ga).bytes())
    # Channel configuration 0: a 5.1 program_config_element with a comment,
    # one byte into the input.
    pce = asc(2, 3, 0).put(*ga)
    pce.put(0, 4).put(1, 2).put(3, 4)  # element tag, object type, sampling index
    pce.put(2, 4).put(0, 4).put(1, 4).put(1, 2).put(0, 3).put(0, 4)  # element counts
    pce.put(0, 3)  # no mixdowns
    for is_pair in (0, 1, 1):
        pce.put(is_pair, 1).put(0, 4)
    pce.put(0, 4)  # the LFE element
    pce.put(0, -len(pce.bits) % 8)
    pce.put(2, 8).put(ord('h'), 8).put(ord('i'), 8)
    write('fuzz_audio_specific_config', 'pce-5.1-shifted', bytes([16, 0xA5]) + pce.bytes())


def esds_seeds():
    asc = bytes([0x12, 0x10])
    dsi = bytes([0x05, len(asc)]) + asc
    dcd_body = bytes([0x40, 0x15, 0, 0x18, 0, 0, 1, 0xf4, 0, 0, 1, 0xf4, 0]) + dsi
    dcd = bytes([0x04, len(dcd_body)]) + dcd_body
    es_body = bytes([0, 1, 0]) + dcd
    write('fuzz_esds', 'aac-lc', bytes([0x03, len(es_body)]) + es_body)


if __name__ == '__main__':
    wav_seeds()
    adpcm_block_seeds()
    audio_specific_config_seeds()
    esds_seeds()
