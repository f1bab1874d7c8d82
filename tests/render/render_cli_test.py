#!/usr/bin/env python3
"""End-to-end checks of orvalis-render on small generated files."""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RENDER = sys.argv[1]
RATE = 44100
failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print('FAILED:', what)


def write_wav(path, channels, frames, amplitude=0.5, freq=440.0):
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        data = bytearray()
        for n in range(frames):
            for c in range(channels):
                v = amplitude * math.sin(2 * math.pi * freq * (c + 1) * n / RATE)
                data += struct.pack('<h', int(round(v * 32767)))
        w.writeframes(bytes(data))


def read_wav(path):
    with wave.open(path, 'rb') as w:
        raw = w.readframes(w.getnframes())
        return w.getnchannels(), w.getsampwidth(), list(struct.unpack('<%dh' % (len(raw) // 2), raw))


def run(*args):
    return subprocess.run([RENDER, *args, '--quiet'], capture_output=True, text=True)


# Settings under which the chain is transparent: nothing reaches a threshold.
TRANSPARENT = ['--program', 'User 1', '--set', 'ThrH=0', '--set', 'ThrM=0', '--set', 'ThrL=0',
               '--set', 'RatioH=1:1', '--set', 'ThrLimiter=0dB', '--set', 'MixH=0dB', '--set', 'MixM=0dB',
               '--set', 'MixL=0dB']

with tempfile.TemporaryDirectory() as tmp:
    def p(name):
        return os.path.join(tmp, name)

    write_wav(p('in.wav'), 2, 20000)
    _, _, source = read_wav(p('in.wav'))

    # The look-ahead is compensated by default: the output lines up with the
    # input and keeps its full length.
    r = run(p('in.wav'), p('out.wav'), *TRANSPARENT, '--set', 'LookAhead=on')
    check(r.returncode == 0, 'transparent render succeeds: ' + r.stderr)
    channels, width, rendered = read_wav(p('out.wav'))
    check((channels, width, len(rendered)) == (2, 2, len(source)), 'same channels, sample format and length')
    worst = max(abs(a - b) for a, b in zip(source, rendered))
    check(worst <= 2, 'compensated output lines up with the input (largest difference %d LSB)' % worst)
    for word in ('sample peak', 'RMS', 'LUFS', 'dBTP', 'largest gain reduction', 'clipped samples:         0'):
        check(word in r.stdout, 'summary shows ' + word)

    r = run(p('in.wav'), p('late.wav'), *TRANSPARENT, '--set', 'LookAhead=on', '--no-compensate')
    _, _, late = read_wav(p('late.wav'))
    check(r.returncode == 0 and all(v == 0 for v in late[:878 * 2]), 'without compensation the first 878 frames are silent')
    worst = max(abs(a - b) for a, b in zip(source, late[878 * 2:]))
    check(worst <= 2, 'and the rest is the input 878 frames late')

    # Mono in, mono out.
    write_wav(p('mono.wav'), 1, 5000)
    r = run(p('mono.wav'), p('mono_out.wav'), '--program', 'Mastering 2')
    channels, _, mono = read_wav(p('mono_out.wav'))
    check(r.returncode == 0 and channels == 1 and len(mono) == 5000, 'mono is written as mono: ' + r.stderr)

    # Integer output is clipped, never wrapped, and counted.
    write_wav(p('loud.wav'), 2, 4000, amplitude=0.9)
    _, _, loud = read_wav(p('loud.wav'))
    r = run(p('loud.wav'), p('clipped.wav'), *TRANSPARENT, '--set', 'Output=+12dB')
    _, _, clipped = read_wav(p('clipped.wav'))
    check(r.returncode == 0 and 'clipped samples:         0' not in r.stdout, 'clipping is reported')
    check(max(abs(v) for v in clipped) >= 32767, 'clipped output reaches full scale')
    check(all(a * b >= 0 for a, b in zip(loud, clipped) if abs(a) > 1000), 'clipped samples keep their sign')

    # 32-bit float output on request.
    r = run(p('in.wav'), p('float.wav'), '--float')
    with open(p('float.wav'), 'rb') as f:
        header = f.read(64)
    tag, bits = struct.unpack('<H', header[20:22])[0], struct.unpack('<H', header[34:36])[0]
    check(r.returncode == 0 and tag in (3, 0xFFFE) and bits == 32, '--float writes 32-bit float samples')

    # The report picture.
    r = run(p('in.wav'), p('rep.wav'), '--report', p('report.png'))
    with open(p('report.png'), 'rb') as f:
        png = f.read(24)
    check(r.returncode == 0 and png[:8] == b'\x89PNG\r\n\x1a\n', '--report writes a PNG')
    check(struct.unpack('>II', png[16:24]) == (1200, 760), 'report picture size')

    # Errors: clear messages and a non-zero exit, files left alone.
    write_wav(p('three.wav'), 3, 100)
    errors = [
        ((p('missing.wav'), p('x.wav')), 'cannot find'),
        ((p('three.wav'), p('x.wav')), '3 channels'),
        ((p('in.wav'), p('x.wav'), '--program', 'Loudest'), 'unknown program'),
        ((p('in.wav'), p('x.wav'), '--set', 'Volume=3'), 'unknown parameter'),
        ((p('in.wav'), p('x.wav'), '--set', 'ThrH=-99dB'), 'out of range'),
        ((p('in.wav'), p('out.wav')), 'exists'),
        ((p('in.wav'), p('in.wav'), '--force'), 'is the input'),
    ]
    with open(p('notaudio.wav'), 'w') as f:
        f.write('not audio')
    errors.append(((p('notaudio.wav'), p('x.wav')), 'cannot read'))
    before = os.path.getmtime(p('out.wav')), read_wav(p('in.wav'))[2]
    for args, message in errors:
        r = run(*args)
        check(r.returncode != 0 and message in r.stderr, '%s: %s (got %d: %s)' % (args[-1], message, r.returncode, r.stderr.strip()))
    check(not os.path.exists(p('x.wav')), 'no output is left by a refused run')
    check((os.path.getmtime(p('out.wav')), read_wav(p('in.wav'))[2]) == before, 'existing output and input untouched')
    r = run(p('in.wav'), p('out.wav'), '--force')
    check(r.returncode == 0, '--force overwrites the output')

print('%d passed, %d failed' % (passed, len(failures)))
sys.exit(1 if failures else 0)
