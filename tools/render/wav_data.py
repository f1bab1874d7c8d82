#!/usr/bin/env python3
"""The sample bytes of a WAV file's data chunk, whatever the header around
them. As a program: compares two WAV files' samples bit for bit, says so, and
exits 0 when they are the same.
  wav_data.py A.wav B.wav"""
import struct
import sys


def wav_data(path):
    with open(path, 'rb') as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        if tag == b'data':
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return b''


if __name__ == '__main__':
    a, b = wav_data(sys.argv[1]), wav_data(sys.argv[2])
    same = len(a) > 0 and a == b
    print('%s and %s hold %s samples (%d bytes)' % (sys.argv[1], sys.argv[2], 'the same' if same else 'DIFFERENT', len(a)))
    sys.exit(0 if same else 1)
