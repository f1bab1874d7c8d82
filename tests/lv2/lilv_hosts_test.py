#!/usr/bin/env python3
"""The LV2 bundle in lilv's own tools: lv2_validate accepts it, lv2info lists
the intended ports and presets, and lv2apply renders exactly what
orvalis-render renders for the same settings.
Arguments: ORVALIS_RENDER LV2_FOLDER (the folder holding orvalis.lv2)."""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'render'))
from wav_data import wav_data  # noqa: E402

RENDER, LV2_FOLDER = sys.argv[1], os.path.abspath(sys.argv[2])
BUNDLE = os.path.join(LV2_FOLDER, 'orvalis.lv2')
URI = 'urn:orvalis:lv2:orvalis'
UNITS = 'http://lv2plug.in/ns/extensions/units#'
ENV = dict(os.environ, LV2_PATH=LV2_FOLDER)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAILED:', what)


def run(args):
    return subprocess.run(args, env=ENV, capture_output=True, text=True)


# symbol: (minimum, maximum, default, unit); unit None for toggles, ':1' for the
# ratio's own unit. What a user reads on the faders.
CONTROLS = {
    'high_on': (0, 1, 1, None), 'mid_on': (0, 1, 1, None), 'low_on': (0, 1, 1, None),
    'thr_high': (-36, 0, -10, 'db'), 'thr_mid': (-36, 0, -10, 'db'), 'thr_low': (-36, 0, -10, 'db'),
    'ratio_high': (1, 20, 3, ':1'), 'ratio_mid': (1, 20, 3, ':1'), 'ratio_low': (1, 20, 3, ':1'),
    'mix_high': (-12, 12, 0, 'db'), 'mix_mid': (-12, 12, 0, 'db'), 'mix_low': (-12, 12, 0, 'db'),
    'thr_limiter': (-24, 0, -4.5, 'db'), 'output': (0, 24, 0, 'db'),
    'lookahead': (0, 1, 1, None), 'normalize': (0, 1, 0, None), 'dither': (0, 1, 0, None),
    'enabled': (0, 1, 1, None),
}
METERS = {'gr_high': (-120, 0), 'gr_mid': (-120, 0), 'gr_low': (-120, 0), 'gr_limiter': (-120, 0),
          'peak_left': (-120, 48), 'peak_right': (-120, 48)}
PRESETS = ['Init', 'Mastering 1', 'Mastering 2', 'Mastering 3', 'Mastering 4', 'Heavy', 'Constant Hi']


def test_validate():
    ttl = [os.path.join(BUNDLE, f) for f in ('manifest.ttl', 'orvalis.ttl', 'presets.ttl')]
    result = run(['lv2_validate'] + ttl)
    print(result.stdout.strip().splitlines()[-1] if result.stdout.strip() else result.stderr)
    check(result.returncode == 0 and 'Found 0 errors' in result.stdout, 'lv2_validate: ' + result.stdout + result.stderr)


def lv2info_ports():
    result = run(['lv2info', URI])
    check(result.returncode == 0, 'lv2info runs: ' + result.stderr)
    text = result.stdout
    ports = {}
    for block in re.split(r'\n\s*Port \d+:\n', text)[1:]:
        fields = dict(re.findall(r'^\s*(\w+):\s*(.*)$', block, re.M))
        ports[fields.get('Symbol')] = (fields, block)
    return text, ports


def test_lv2info():
    text, ports = lv2info_ports()
    check(len(ports) == 4 + len(CONTROLS) + len(METERS) + 1, 'lv2info lists %d ports' % len(ports))
    for symbol, (lo, hi, default, _) in CONTROLS.items():
        fields, block = ports.get(symbol, ({}, ''))
        got = tuple(float(fields.get(k, 'nan')) for k in ('Minimum', 'Maximum', 'Default'))
        check(got == (lo, hi, default), '%s range and default %s' % (symbol, got))
        check('InputPort' in block and 'ControlPort' in block, symbol + ' is a control input')
    for symbol, (lo, hi) in METERS.items():
        fields, block = ports.get(symbol, ({}, ''))
        got = (float(fields.get('Minimum', 'nan')), float(fields.get('Maximum', 'nan')))
        check(got == (lo, hi) and 'OutputPort' in block, '%s is an output of range %s' % (symbol, got))
    fields, block = ports.get('latency', ({}, ''))
    check('reportsLatency' in block and 'OutputPort' in block, 'latency port reports latency')
    check(re.search(r'Has latency:\s+yes, reported by port %d' % (4 + len(CONTROLS) + len(METERS)), text),
          'lv2info sees the latency port')
    presets = re.search(r'Presets:\s*\n((?:\s+\S.*\n)+?)\n', text)
    names = sorted(line.strip() for line in presets.group(1).splitlines()) if presets else []
    check(names == sorted(PRESETS), 'presets %s' % names)
    enabled = run(['sordi', os.path.join(BUNDLE, 'orvalis.ttl')]).stdout
    check('<http://lv2plug.in/ns/lv2core#designation> <http://lv2plug.in/ns/lv2core#enabled>' in enabled,
          'a port carries the enabled designation')


def triples(path):
    """Subject, predicate, object of each N-Triple sordi writes."""
    out = run(['sordi', path]).stdout
    return [tuple(m.groups()) for m in re.finditer(r'^(\S+) (\S+) (.+) \.$', out, re.M)]


def test_units():
    # lv2info does not print units: read them from the plug-in's Turtle.
    ts = triples(os.path.join(BUNDLE, 'orvalis.ttl'))
    by_subject = {}
    for s, p, o in ts:
        by_subject.setdefault(s, {}).setdefault(p, []).append(o)
    symbol_of = {s: v['<http://lv2plug.in/ns/lv2core#symbol>'][0].strip('"')
                 for s, v in by_subject.items() if '<http://lv2plug.in/ns/lv2core#symbol>' in v}
    for node, symbol in symbol_of.items():
        unit = by_subject[node].get('<%sunit>' % UNITS, [None])[0]
        if symbol in CONTROLS:
            wanted = CONTROLS[symbol][3]
        elif symbol in METERS:
            wanted = 'db'
        elif symbol == 'latency':
            wanted = 'frame'
        else:
            continue
        if wanted is None:
            check(unit is None, '%s has no unit' % symbol)
        elif wanted == ':1':
            unit_symbol = by_subject.get(unit, {}).get('<%ssymbol>' % UNITS, [''])[0]
            check(unit_symbol == '":1"', '%s unit symbol %s' % (symbol, unit_symbol))
        else:
            check(unit == '<%s%s>' % (UNITS, wanted), '%s unit %s' % (symbol, unit))


def preset_values(label):
    """The port values a preset of the bundle sets, by symbol."""
    ts = triples(os.path.join(BUNDLE, 'presets.ttl'))
    preset = [s for s, p, o in ts if p.endswith('#label>') and o == '"%s"' % label][0]
    nodes = [o for s, p, o in ts if s == preset and p.endswith('lv2core#port>')]
    values = {}
    for node in nodes:
        fields = {p: o for s, p, o in ts if s == node}
        symbol = fields['<http://lv2plug.in/ns/lv2core#symbol>'].strip('"')
        value = re.match(r'"([^"]+)"', fields['<http://lv2plug.in/ns/ext/presets#value>']).group(1)
        values[symbol] = value
    return values


def write_float_wav(path, seconds=1.0, rate=44100):
    """A swelling two-channel mix of tones and noise that ends above full
    scale, so that every band compressor, the limiter and the normalizer act."""
    frames = int(rate * seconds)
    data = bytearray()
    seed = 1
    for n in range(frames):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = seed / 0x3FFFFFFF - 1.0
        env = 0.2 + 1.3 * n / frames
        left = env * (0.5 * math.sin(2 * math.pi * 110 * n / rate) + 0.3 * math.sin(2 * math.pi * 1320 * n / rate) + 0.1 * noise)
        right = env * (0.5 * math.sin(2 * math.pi * 165 * n / rate) + 0.3 * math.sin(2 * math.pi * 2640 * n / rate) - 0.1 * noise)
        data += struct.pack('<ff', left, right)
    fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data)


# name, orvalis-render arguments, lv2apply port values. Settings that arrive
# together are applied in the order a program load applies them, so the
# renderer's settings are given in that order too. lv2apply runs one frame
# at a time and does not compensate the look-ahead.
CASES = [
    ('Init', [], {}),
    ('Mastering 2', ['--program', 'Mastering 2'], preset_values('Mastering 2')),
    ('Constant Hi', ['--program', 'Constant Hi'], preset_values('Constant Hi')),
    ('band switch', ['--set', 'Mid On=off'], {'mid_on': '0'}),
    ('threshold', ['--set', 'ThrL=-20dB'], {'thr_low': '-20'}),
    ('ratio', ['--set', 'RatioM=4:1'], {'ratio_mid': '4'}),
    ('mix', ['--set', 'MixH=-3.5dB'], {'mix_high': '-3.5'}),
    ('limiter threshold', ['--set', 'ThrLimiter=-9dB'], {'thr_limiter': '-9'}),
    ('output', ['--set', 'Output=+2.5dB'], {'output': '2.5'}),
    ('look-ahead', ['--set', 'LookAhead=off'], {'lookahead': '0'}),
    ('normalize', ['--set', 'Normalize=on', '--set', 'ThrLimiter=-6dB'], {'normalize': '1', 'thr_limiter': '-6'}),
    ('dither', ['--set', 'Dither=on'], {'dither': '1'}),
    ('bypass', ['--set', 'Bypass=on'], {'enabled': '0'}),
]


def test_lv2apply_matches_the_renderer(work):
    source = os.path.join(work, 'in.wav')
    write_float_wav(source)
    outputs = set()
    for name, render_args, ports in CASES:
        ours = os.path.join(work, 'render.wav')
        theirs = os.path.join(work, 'lv2apply.wav')
        r = run([RENDER, source, ours, '--no-compensate', '--block', '1', '--float', '--force', '--quiet'] + render_args)
        check(r.returncode == 0, '%s: orvalis-render: %s' % (name, r.stderr))
        controls = [a for symbol, value in ports.items() for a in ('-c', symbol, value)]
        a = run(['lv2apply', '-i', source, '-o', theirs] + controls + [URI])
        check(a.returncode == 0, '%s: lv2apply: %s' % (name, a.stderr))
        rendered, applied = wav_data(ours), wav_data(theirs)
        check(len(rendered) > 0 and rendered == applied, '%s: lv2apply output equals orvalis-render output' % name)
        outputs.add(applied)
    # Each setting changes the sound, so a port that did nothing would show.
    check(len(outputs) == len(CASES), 'every case sounds different (%d of %d)' % (len(outputs), len(CASES)))


def main():
    test_validate()
    test_lv2info()
    test_units()
    with tempfile.TemporaryDirectory() as work:
        test_lv2apply_matches_the_renderer(work)
    if failures:
        print('%d checks failed' % len(failures))
        sys.exit(1)
    print('all checks passed')


main()
