#!/usr/bin/env python3
"""Writes a short, deterministic, music-like stereo test signal as 24-bit WAV:
a kick and hat pattern, a bass line and sustained chords, with a loud
crescendo in the last bars so that the compressors and the limiter work.
Optional arguments: the length in seconds, a level in dB and a transposition
in semitones, so that several tracks of an album differ."""
import math
import struct
import sys
import wave

RATE = 44100


def main(path, seconds=8.0, level_db=0.0, semitones=0):
    frames = int(RATE * seconds)
    beat = RATE // 2  # 120 bpm
    shift = 2.0 ** (semitones / 12.0)
    gain = 10.0 ** (level_db / 20.0)
    bass_notes = [f * shift for f in (55.0, 55.0, 73.42, 65.41)]
    chord = [f * shift for f in (220.0, 277.18, 329.63)]
    seed = 12345
    data = bytearray()
    for n in range(frames):
        t = n / RATE
        pos = n % beat
        bar = (n // (beat * 4)) % len(bass_notes)
        kick = math.sin(2 * math.pi * (50 + 90 * math.exp(-pos / 800.0)) * pos / RATE) * math.exp(-pos / 6000.0)
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = seed / 0x3FFFFFFF - 1.0
        hat_pos = (n + beat // 2) % beat
        hat = noise * math.exp(-hat_pos / 700.0) * 0.25
        bass = 0.35 * math.sin(2 * math.pi * bass_notes[bar] * t)
        pads = sum(math.sin(2 * math.pi * f * t + i) for i, f in enumerate(chord)) * 0.08
        swell = 1.0 + 1.2 * max(0.0, (t - seconds * 0.6) / (seconds * 0.4))
        left = (0.6 * kick + hat + bass + pads * 1.1) * 0.45 * swell
        right = (0.6 * kick + hat * 0.8 + bass + pads * 0.9) * 0.45 * swell
        for v in (left * gain, right * gain):
            v = max(-1.0, min(1.0, v))
            data += struct.pack('<i', int(round(v * 8388607)))[:3]
    with wave.open(path, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


if __name__ == '__main__':
    args = sys.argv[1:]
    main(args[0], float(args[1]) if len(args) > 1 else 8.0, float(args[2]) if len(args) > 2 else 0.0,
         int(args[3]) if len(args) > 3 else 0)
