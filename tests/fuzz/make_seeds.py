#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/.

The host-call seeds follow the decoding in HostCallTarget.cpp, so the fuzzer
starts from sessions a host plays: notes, blocks, parameter moves, chunks,
set-up changes. Any bytes are a valid input; these only start the search in
useful places. The preset seeds made by quorvel-render --save-fxp are added
by scripts/fuzz.sh's first run; the ones here are written byte by byte.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MONO, POLY = 0, 1
MONO_PARAMS, POLY_PARAMS = 18, 17


# --- host calls: one choice byte per step, then its arguments -------------

def u16(value):
    return struct.pack('<H', value)


def i32(value):
    return struct.pack('<i', value)


def f32(value):
    return struct.pack('<f', value)


def set_parameter(index, value):
    # index choice byte (not a multiple of 8: in range), index, value choice
    # byte (not a multiple of 4: a byte scaled into 0..1), the byte.
    return bytes([2, 1, index, 1, round(value * 255)])


def set_parameter_bits(index, value):
    return bytes([2, 1, index, 0]) + f32(value)


def get_parameter(index):
    return bytes([3, 1, index])


def events(messages):
    """messages: (delta frame within the block, status, data1, data2)."""
    out = bytes([4, 0, len(messages)]) if len(messages) < 32 else bytes([4, 250]) + u16(len(messages))
    for frame, status, data1, data2 in messages:
        out += bytes([1, 1]) + u16(frame) + bytes([0, status, data1, data2, 0, 0])
    return out


def block(frames):
    return bytes([5]) + u16(frames) + bytes([0])


def sample_rate(table_index):
    # 8000, 22050, 44100, 48000, 96000, 192000; stays switched on.
    return bytes([7, 0, 2, table_index, 1])


def block_size(frames):
    return bytes([7, 1]) + u16(frames - 1) + bytes([1])


def chunk_in_range(values):
    return bytes([6, 0, 1]) + bytes(round(v * 255) for v in values)


def chunk_handed_back():
    return bytes([6, 1, 3])


def opcode(number, index=0, value=0, opt=0.0):
    return bytes([0, number, 1, index]) + struct.pack('<q', value) + f32(opt)


def host_call_seeds():
    notes = events([(0, 0x90, 60, 100), (128, 0x90, 64, 90)])
    release = events([(10, 0x80, 60, 0), (20, 0x90, 64, 0)])
    yield 'mono-notes', bytes([MONO]) + sample_rate(3) + notes + block(512) + block(512) + release + block(512) * 3
    chord = events([(i * 7, 0x90, 48 + 3 * i, 60 + 6 * i) for i in range(10)])
    yield 'poly-chord-and-moves', (bytes([POLY]) + chord + block(256) + set_parameter(6, 0.9) + block(256) +
                                   set_parameter(7, 1.0) + set_parameter(5, 0.5) + block(512) +
                                   events([(0, 0xB0, 123, 0)]) + block(512) + get_parameter(6))
    yield 'mono-slide-small-blocks', (bytes([MONO]) + set_parameter(17, 0.6) + set_parameter(5, 1.0) +
                                      block_size(64) + events([(0, 0x90, 40, 127), (30, 0x90, 52, 127)]) +
                                      block(64) * 8 + events([(0, 0x80, 40, 0)]) + block(64) * 8)
    yield 'poly-chunks', (bytes([POLY]) + chunk_in_range([0.5] * POLY_PARAMS) + chunk_handed_back() + chord +
                          block(300) + chunk_in_range([i / POLY_PARAMS for i in range(POLY_PARAMS)]) + block(300))
    texts = b''.join(opcode(op, index) for op in (5, 6, 7, 8, 29, 45, 47, 48) for index in (0, 3))
    yield 'mono-texts', bytes([MONO]) + texts + opcode(26, 2) + opcode(35) + opcode(58) + opcode(52) + opcode(13)
    many = events([(i % 512, 0x90 | (i % 16), 24 + i % 90, 1 + i % 127) for i in range(1000)])
    yield 'poly-thousand-events', bytes([POLY]) + many + block(512) + block(512)
    yield 'mono-rates', (bytes([MONO]) + notes + sample_rate(0) + block(512) + sample_rate(5) + block(512) +
                         set_parameter_bits(6, float('nan')) + set_parameter_bits(1, float('inf')) + block(512))


# --- MIDI files -------------------------------------------------------------

def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def chunk(tag, body):
    return tag + struct.pack('>I', len(body)) + body


def midi(fmt, division, tracks):
    return chunk(b'MThd', struct.pack('>HHH', fmt, len(tracks), division)) + b''.join(
        chunk(b'MTrk', t + b'\x00\xff\x2f\x00') for t in tracks)


def midi_seeds():
    yield 'format0', midi(0, 480, [b'\x00\x90\x3c\x64\x83\x60\x80\x3c\x00'])
    tempo = b'\x00\xff\x51\x03\x07\xa1\x20\x00\xff\x58\x04\x03\x02\x18\x08'
    running = b'\x00\x90\x40\x50\x60\x43\x50\x60\x40\x00\x60\x43\x00'
    yield 'format1-tempo-running-status', midi(1, 96, [tempo + b'\x81\x00\xff\x51\x03\x0f\x42\x40', running])
    sysex = b'\x00\xf0\x05\x7e\x7f\x09\x01\xf7\x00\xf7\x02\x01\x02\x00\xff\x03\x04name'
    yield 'sysex-meta', midi(1, 24, [sysex, b'\x00\xc0\x05\x00\xe0\x00\x40\x10\xb0\x7b\x00'])
    smpte = (256 - 25) << 8 | 40
    yield 'smpte', midi(0, smpte, [b'\x00\x91\x30\x7f\x28\x81\x30\x00'])
    yield 'unknown-chunk', midi(0, 480, [b'\x00\x90\x3c\x64']) + chunk(b'XFIH', b'\x01\x02')
    # Deviations read with a warning: running status after meta and sysex
    # events (and a name that is no UTF-8), a last track claiming more bytes
    # than follow, bytes after the tracks.
    lenient = b'\x00\x90\x3c\x64\x00\xff\x03\x03N\xe9\x01\x10\x3e\x64\x00\xf0\x01\xf7\x10\x3c\x00'
    whole = midi(1, 480, [lenient, b'\x00\x99\x24\x64'])
    yield 'lenient-running-status', whole
    yield 'lenient-track-past-end', whole[:-12] + struct.pack('>I', 100) + whole[-8:]
    yield 'lenient-bytes-after-tracks', whole + b'\x00\x00\x00'


# --- program presets --------------------------------------------------------

def fxp(kind, params, body):
    inner = kind + struct.pack('>iiii', 1, 0x5176726C, 1, params) + b'Seed'.ljust(28, b'\0') + body
    return b'CcnK' + struct.pack('>I', len(inner)) + inner


def preset_seeds():
    for name, params in (('mono', MONO_PARAMS), ('poly', POLY_PARAMS)):
        values = [i / params for i in range(params)]
        yield name + '-values', fxp(b'FxCk', params, b''.join(struct.pack('>f', v) for v in values))
        chunk_bytes = b''.join(struct.pack('<f', v) for v in values)
        yield name + '-chunk', fxp(b'FPCh', params, struct.pack('>I', len(chunk_bytes)) + chunk_bytes)


def write(folder, seeds):
    path = os.path.join(HERE, 'corpus', folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds:
        with open(os.path.join(path, name), 'wb') as out:
            out.write(data)


write('host-calls', host_call_seeds())
write('midi-file', midi_seeds())
write('preset', preset_seeds())
