#!/usr/bin/env python3
"""Writes the seed inputs of the decoder fuzz targets into fuzz/seeds/<target>/.

Each seed follows the track layout FuzzTrack reads: flags, channel count,
rate, the codec keys the flags select, then buffer and seek events.

  make_seeds.py                        the seeds kept in the project
  make_seeds.py --from-corpus DIR OUT  seeds cut from the real streams of the
                                       corpus at DIR into OUT/<target>/, for
                                       a replay; they stay out of the project
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
seeds_folder = os.path.join(HERE, 'seeds')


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
    folder = os.path.join(seeds_folder, target)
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


def asc_parser_seeds():
    # First byte: bit 0 allows SBR, the rest is the start bit.
    sbr = bytes([1])
    ga = (0, 3)  # frameLengthFlag, dependsOnCoreCoder, extensionFlag all clear
    write('fuzz_asc_parser', 'lc-44100-stereo', sbr + asc(2, 4, 2).put(*ga).bytes())
    write('fuzz_asc_parser', 'lc-22050-implicit-sbr',
          sbr + asc(2, 7, 1).put(*ga).bytes())
    write('fuzz_asc_parser', 'hierarchical-ps',
          sbr + asc(29, 6, 1).put(3, 4).put(2, 5).put(*ga).bytes())
    write('fuzz_asc_parser', 'sync-extension-sbr-ps',
          sbr + asc(2, 6, 1).put(*ga).put(0x2B7, 11).put(5, 5).put(1, 1).put(3, 4)
          .put(0x548, 11).put(1, 1).bytes())
    write('fuzz_asc_parser', 'escaped-rate-refused',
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
    write('fuzz_asc_parser', 'pce-5.1-shifted', bytes([16, 0xA5]) + pce.bytes())


def hex_dump(lines):
    """The bytes of an ffprobe hex dump (its 'xxxxxxxx: hhhh hhhh ...' lines)."""
    out = bytearray()
    for line in lines:
        out += bytes.fromhex(''.join(line.split(':', 1)[1][:41].split()))
    return bytes(out)


def probe_packets(path):
    """The audio stream's codec bytes and its first packets, with times in ms."""
    def probe(*what):
        return subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'a', '-show_data',
                               *what, path], check=True, capture_output=True,
                              text=True).stdout.splitlines()
    stream = probe('-show_streams')
    start = stream.index('extradata=') + 1
    end = next(i for i in range(start, len(stream)) if not stream[i].startswith('0'))
    extradata = hex_dump(stream[start:end])
    packets = []
    lines = probe('-show_packets')
    for i, line in enumerate(lines):
        if line.startswith('pts_time='):
            time_ms = int(float(line.split('=')[1]) * 1000)
        if line == 'data=':
            end = lines.index('', i)
            # Priming frames come before time 0; a track's times never do.
            packets.append((max(time_ms, 0), hex_dump(lines[i + 1:end])))
    return extradata, packets


def encode(codec, channels, rate, bit_rate, seconds, suffix):
    """A short tone encoded by ffmpeg; returns its codec bytes and packets."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'tone' + suffix)
        subprocess.run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i',
                        'sine=frequency=440:duration=%s:sample_rate=%d' % (seconds, rate),
                        '-ac', str(channels), '-c:a', codec, '-b:a', str(bit_rate), path],
                       check=True)
        return probe_packets(path)


def wma_decoder_info(tag, channels, rate, bit_rate, block_align, extradata):
    return struct.pack('<HHIIHHH', tag, channels, rate, bit_rate // 8, block_align, 16,
                       len(extradata)) + extradata


def wma_payload(packet):
    return struct.pack('<I', len(packet)) + packet


def wma_seeds():
    for codec, tag, channels, rate, bit_rate in (('wmav2', 0x161, 1, 22050, 24000),
                                                 ('wmav1', 0x160, 2, 16000, 32000)):
        extradata, packets = encode(codec, channels, rate, bit_rate, 0.5, '.wma')
        info = wma_decoder_info(tag, channels, rate, bit_rate, len(packets[0][1]), extradata)
        write('fuzz_wma_decoder_info', codec, info)
        # Payloads as the host serves them: the core answers from the third
        # on. One is split over two buffers; three follow a seek.
        (t0, p0), (t1, p1), (t2, p2) = packets[:3]
        first, second = wma_payload(p1)[:50], wma_payload(p1)[50:]
        script = timed(info, t0) + timed(wma_payload(p0), t0) + timed(first, t1) + untimed(second)
        script += b''.join(timed(wma_payload(p), t) for t, p in packets[2:5])
        script += seek(packets[6][0])
        script += b''.join(timed(wma_payload(p), t) for t, p in packets[6:9])
        write('fuzz_decoder_wma', codec, track(0, channels, rate) + script)
        # Framing: the block size, then per buffer an action, a length, bytes.
        def framed(action, data):
            return struct.pack('<BH', action, len(data)) + data
        write('fuzz_wma_payload_framing', codec + '-blocks',
              struct.pack('<H', len(p0)) + framed(0, wma_payload(p0 + p1 + p2)) +
              framed(0, first) + framed(2, second) + framed(1, wma_payload(p2)[:3]))
    # A later version: parsed, then refused by the core.
    write('fuzz_wma_decoder_info', 'tag-0162',
          struct.pack('<HHIIHHH', 0x162, 2, 44100, 16000, 2972, 16, 18) +
          struct.pack('<HIIIHH', 16, 3, 0, 0, 0, 0))


def descriptor(tag, body):
    return bytes([tag, len(body)]) + body


def esds(asc_bytes):
    """An elementary stream descriptor around an AudioSpecificConfig."""
    config = descriptor(0x04, bytes([0x40, 0x15, 0, 0x18, 0, 0, 1, 0xf4, 0, 0, 1, 0xf4, 0]) +
                        descriptor(0x05, asc_bytes))
    return descriptor(0x03, bytes([0, 1, 0]) + config)


def esds_seeds():
    write('fuzz_esds', 'aac-lc', esds(bytes([0x12, 0x10])))


def aac_seeds():
    # Access units as MP4 tracks serve them, one per buffer: the first few,
    # then a seek and three more. The configuration rides in the descriptor
    # or bare; Main profile is what the engine refuses and FAAD2 takes; 5.1
    # takes the six-channel path.
    rows = (('lc-stereo-esds', 'aac_low', 2, 44100, 64000, True),
            ('lc-mono-22050-bare', 'aac_low', 1, 22050, 24000, False),
            ('main-mono-faad', 'aac_main', 1, 16000, 16000, True),
            ('lc-5.1-esds', 'aac_low', 6, 48000, 96000, True))
    for name, profile, channels, rate, bit_rate, in_descriptor in rows:
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, 'tone.m4a')
            subprocess.run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i',
                            'sine=frequency=440:duration=0.5:sample_rate=%d' % rate,
                            '-ac', str(channels), '-c:a', 'aac', '-profile:a', profile,
                            '-b:a', str(bit_rate), path], check=True)
            config, units = probe_packets(path)
        if in_descriptor:
            blob = esds(config)
            keys = track(2, channels, rate, struct.pack('<H', len(blob)) + blob)
        else:
            keys = track(4, channels, rate, struct.pack('<H', len(config)) + config)
        script = b''.join(timed(unit, t) for t, unit in units[:5])
        script += seek(units[8][0]) + b''.join(timed(unit, t) for t, unit in units[8:11])
        write('fuzz_decoder_aac', name, keys + script)


def asf_keys(tracks, first_pos, stream):
    """The ASF keys of a WMA Pro track: track count, first position, stream."""
    return struct.pack('<BIB', tracks, first_pos, stream)


def wmapro_seeds():
    # Every buffer is a 32-bit length word and that many bytes: first the
    # stream header (the WAVEFORMATEX of tag 0x0162 and its 18 codec bytes),
    # then one payload per buffer. With a video track beside the audio the
    # first buffer also holds the first payload, after kKeyWma3FirstPos bytes.
    header = struct.pack('<HHIIHHH', 0x162, 2, 44100, 16000, 2972, 16, 18) + struct.pack(
        '<HIIIHH', 16, 3, 0, 0, 0xE0, 0)
    payloads = [bytes((i * (k + 7)) & 0xff for i in range(700)) for k in range(4)]

    def framed(data):
        return struct.pack('<I', len(data)) + data

    script = timed(framed(header), 0) + b''.join(
        timed(framed(p), 46 * k) for k, p in enumerate(payloads[:2]))
    script += seek(500) + timed(framed(payloads[2]), 500) + timed(framed(payloads[3]), 546)
    write('fuzz_decoder_wmapro', 'audio-only',
          track(16, 2, 44100, asf_keys(1, 1, 1)) + script)
    first = framed(header + payloads[0])
    write('fuzz_decoder_wmapro', 'beside-video',
          track(16 | 8, 2, 44100, struct.pack('<I', 3000) + asf_keys(2, len(header), 2)) +
          timed(first, 0) + timed(framed(payloads[1]), 46))


def stream_fields(path):
    """The audio stream's channel count, rate and bit rate, as ffprobe gives them."""
    fields = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'a', '-show_entries',
                             'stream=channels,sample_rate,bit_rate', '-of',
                             'default=noprint_wrappers=1', path], check=True,
                            capture_output=True, text=True).stdout.split()
    values = dict(field.split('=') for field in fields)
    return int(values['channels']), int(values['sample_rate']), int(values['bit_rate'])


# Real WMA Pro streams in the corpus that decode (the 96 kHz one is refused
# at start and would reach no payload).
CORPUS_WMAPRO = ('wma92-48k-pro', 'bbb-wmapro10-44k-5.1-16bit', 'bbb-wmapro10-48k-7.1-16bit')


def wmapro_corpus_seeds(corpus):
    # The track as the host serves an audio-only file: the header (the
    # WAVEFORMATEX and its codec bytes) first, then one packet per buffer;
    # two packets from the start, then a seek to the middle and the packet
    # there. Channels as the file has them: wider streams are mixed to two.
    for name in CORPUS_WMAPRO:
        path = os.path.join(corpus, 'wma-pro', name + '.wma')
        if not os.path.exists(path):
            continue
        channels, rate, bit_rate = stream_fields(path)
        extradata, packets = probe_packets(path)
        header = wma_decoder_info(0x162, channels, rate, bit_rate, len(packets[0][1]), extradata)
        middle_ms, middle = packets[len(packets) // 2]
        script = timed(wma_payload(header), 0)
        script += b''.join(timed(wma_payload(p), t) for t, p in packets[:2])
        script += seek(middle_ms) + timed(wma_payload(middle), middle_ms)
        write('fuzz_decoder_wmapro', name,
              track(16, channels, rate, asf_keys(1, len(header), 1)) + script)


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == '--from-corpus':
        seeds_folder = sys.argv[3]
        wmapro_corpus_seeds(sys.argv[2])
        sys.exit(0)
    wav_seeds()
    adpcm_block_seeds()
    asc_parser_seeds()
    wma_seeds()
    esds_seeds()
    aac_seeds()
    wmapro_seeds()
