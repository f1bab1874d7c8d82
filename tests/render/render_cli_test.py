#!/usr/bin/env python3
"""End-to-end checks of orvalis-render on small generated files. Levels are
checked against values computed here and against ffmpeg's EBU R128 meter."""
import hashlib
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RENDER = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
DEMO_SIGNAL = os.path.join(HERE, '..', '..', 'tools', 'render', 'demo_signal.py')
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tools', 'render'))
from wav_data import wav_data  # noqa: E402
RATE = 44100
LOOK_AHEAD = 878
failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print('FAILED:', what)


def write_wav(path, channels, frames, amplitude=0.5, freq=440.0, rate=RATE, same_channels=False):
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        data = bytearray()
        for n in range(frames):
            for c in range(channels):
                f = freq if same_channels else freq * (c + 1)
                # A swell, so that compressors and limiter move.
                v = amplitude * (0.3 + 0.7 * n / max(1, frames)) * math.sin(2 * math.pi * f * n / rate)
                data += struct.pack('<h', int(round(v * 32767)))
        w.writeframes(bytes(data))


def read_wav(path):
    with wave.open(path, 'rb') as w:
        raw = w.readframes(w.getnframes())
        return w.getnchannels(), w.getsampwidth(), list(struct.unpack('<%dh' % (len(raw) // 2), raw))


def read_float_wav(path):
    """The samples of a 32-bit float WAV."""
    data = wav_data(path)
    return struct.unpack('<%df' % (len(data) // 4), data)


def run(*args):
    return subprocess.run([RENDER, *args, '--quiet'], capture_output=True, text=True)


def summary_value(text, row):
    """The input and output figures of a summary row, as numbers."""
    for line in text.splitlines():
        if line.startswith(row + ' '):
            fields = line[len(row):].split()
            return float(fields[0]), float(fields[2])
    return None


def ffmpeg_levels(path):
    """Integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's ebur128 filter."""
    meta = path + '.meta'
    subprocess.run(['ffmpeg', '-hide_banner', '-nostats', '-v', 'error', '-i', path, '-af',
                    'ebur128=metadata=1:peak=true,ametadata=mode=print:file=' + meta, '-f', 'null', '-'], check=True)
    lufs, peak = None, 0.0
    with open(meta) as f:
        for line in f:
            key, _, value = line.strip().partition('=')
            if key == 'lavfi.r128.I':
                lufs = float(value)
            elif key == 'lavfi.r128.true_peak':
                peak = max(peak, float(value))
    return lufs, 20 * math.log10(peak) if peak > 0 else -math.inf


def db(x):
    return 20 * math.log10(x) if x > 0 else -math.inf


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
    check(r.returncode == 0 and all(v == 0 for v in late[:LOOK_AHEAD * 2]), 'without compensation the first 878 frames are silent')
    worst = max(abs(a - b) for a, b in zip(source, late[LOOK_AHEAD * 2:]))
    check(worst <= 2, 'and the rest is the input 878 frames late')
    check(len(late) == len(source), 'without compensation the output has the input length (the tail is dropped)')

    # Bypass passes the input straight through, look-ahead or not: there is no
    # delay to compensate.
    r = run(p('in.wav'), p('bypassed.wav'), '--set', 'LookAhead=on', '--set', 'Bypass=on')
    _, _, bypassed = read_wav(p('bypassed.wav'))
    worst = max(abs(a - b) for a, b in zip(source, bypassed)) if len(bypassed) == len(source) else None
    check(r.returncode == 0 and worst is not None and worst <= 2,
          'a bypassed render lines up with the input, not moved by the look-ahead (largest difference %s LSB)' % worst)

    # Compensation skips the delay across block boundaries: for every block
    # size, the compensated render is the uncompensated one moved 878 frames
    # earlier, sample for sample, through a program that compresses.
    write_wav(p('swell.wav'), 2, 6000, amplitude=0.95)
    for block in ('1', '7', '100', '4096'):
        common = ['--program', 'Mastering 3', '--set', 'LookAhead=on', '--block', block]
        r1 = run(p('swell.wav'), p('comp%s.wav' % block), *common)
        r2 = run(p('swell.wav'), p('raw%s.wav' % block), *common, '--no-compensate')
        _, _, comp = read_wav(p('comp%s.wav' % block))
        _, _, raw = read_wav(p('raw%s.wav' % block))
        check(r1.returncode == 0 and r2.returncode == 0 and len(comp) == len(raw) == 12000,
              'block %s: both renders have the input length' % block)
        check(comp[:len(raw) - LOOK_AHEAD * 2] == raw[LOOK_AHEAD * 2:] and any(raw),
              'block %s: compensated output is the raw output shifted by 878 frames' % block)

    # Mono is processed on both inputs and written from the left output: the
    # same signal in both channels of a stereo file gives that left output.
    write_wav(p('mono.wav'), 1, 5000, amplitude=0.9)
    write_wav(p('dual.wav'), 2, 5000, amplitude=0.9, same_channels=True)
    r = run(p('mono.wav'), p('mono_out.wav'), '--program', 'Mastering 2')
    r2 = run(p('dual.wav'), p('dual_out.wav'), '--program', 'Mastering 2')
    channels, _, mono = read_wav(p('mono_out.wav'))
    _, _, dual = read_wav(p('dual_out.wav'))
    check(r.returncode == 0 and channels == 1 and len(mono) == 5000, 'mono is written as mono: ' + r.stderr)
    check(r2.returncode == 0 and mono == dual[0::2] and any(mono), 'mono output equals the left output of a stereo render')

    # The summary's figures against values computed here from the files.
    write_wav(p('loud.wav'), 2, 4000, amplitude=0.9)
    _, _, loud = read_wav(p('loud.wav'))
    r = run(p('loud.wav'), p('heavy.wav'), '--program', 'Heavy')
    _, _, heavy = read_wav(p('heavy.wav'))
    for name, samples, column in (('input', loud, 0), ('output', heavy, 1)):
        peak = db(max(abs(v) for v in samples) / 32768)
        rms = db(math.sqrt(sum(v * v for v in samples) / len(samples)) / 32768)
        shown_peak = summary_value(r.stdout, 'sample peak')[column]
        shown_rms = summary_value(r.stdout, 'RMS')[column]
        check(abs(shown_peak - peak) < 0.01, '%s sample peak %.2f shown as %.2f' % (name, peak, shown_peak))
        check(abs(shown_rms - rms) < 0.01, '%s RMS %.2f shown as %.2f' % (name, rms, shown_rms))

    # Integer output is clipped, never wrapped, and counted.
    r = run(p('loud.wav'), p('clipped.wav'), *TRANSPARENT, '--set', 'Output=+12dB')
    _, _, clipped = read_wav(p('clipped.wav'))
    run(p('loud.wav'), p('unclipped.wav'), *TRANSPARENT, '--set', 'Output=+12dB', '--float')
    over = sum(1 for v in read_float_wav(p('unclipped.wav')) if abs(v) > 1.0)
    check(r.returncode == 0 and 'clipped samples:         %d\n' % over in r.stdout,
          'the %d clipped samples are counted: %s' % (over, r.stdout))
    check(max(abs(v) for v in clipped) >= 32767, 'clipped output reaches full scale')
    check(all(a * b >= 0 for a, b in zip(loud, clipped) if abs(a) > 1000), 'clipped samples keep their sign')

    # 32-bit float output on request.
    r = run(p('in.wav'), p('float.wav'), '--float')
    with open(p('float.wav'), 'rb') as f:
        header = f.read(64)
    tag, bits = struct.unpack('<H', header[20:22])[0], struct.unpack('<H', header[34:36])[0]
    check(r.returncode == 0 and tag in (3, 0xFFFE) and bits == 32, '--float writes 32-bit float samples')

    # A plain render writes the bits it always has: these hashes are those of
    # the renderer before targets, batches and the cairo report came in.
    subprocess.run([sys.executable, DEMO_SIGNAL, p('golden.wav'), '1'], check=True)
    for program, digest in (('Mastering 2', '1ba13559f1055ccae4833687af717c8428428e069c6c08b3a0c14014cdeb6fab'),
                            ('Heavy', 'a87c89a8dfbba3a38478646a08b54db44289101bbdd4ab5e410b6c7c89bee7dc')):
        r = run(p('golden.wav'), p('golden_out.wav'), '--program', program, '--block', '333', '--force')
        with open(p('golden_out.wav'), 'rb') as f:
            check(r.returncode == 0 and hashlib.sha256(f.read()).hexdigest() == digest,
                  '%s renders the same bits as before' % program)

    # Loudness target and true-peak ceiling on a short music-like mix; the
    # figures agree with ffmpeg's meter, and the chosen settings reproduce
    # the file bit for bit.
    subprocess.run([sys.executable, DEMO_SIGNAL, p('mix.wav'), '3'], check=True)
    for program, target, ceiling in (('Mastering 2', -14.0, -1.0), ('Init', -20.0, -3.0), ('Heavy', -9.0, -1.0)):
        out = p('target.wav')
        r = run(p('mix.wav'), out, '--program', program, '--target-lufs', str(target), '--true-peak-ceiling',
                str(ceiling), '--json', p('target.json'), '--force')
        check(r.returncode == 0, '%s to %.0f LUFS / %.0f dBTP succeeds: %s %s' % (program, target, ceiling, r.stdout, r.stderr))
        result = json.load(open(p('target.json')))['files'][0]
        levels = result['output_levels']
        lufs, peak = ffmpeg_levels(out)
        check(abs(levels['integrated_lufs'] - target) <= 0.1, '%s: loudness %.2f at the target' % (program, levels['integrated_lufs']))
        check(abs(levels['integrated_lufs'] - lufs) <= 0.1, '%s: loudness %.2f, ffmpeg %.2f' % (program, levels['integrated_lufs'], lufs))
        check(abs(levels['true_peak_dbtp'] - peak) <= 0.2, '%s: true peak %.2f, ffmpeg %.2f' % (program, levels['true_peak_dbtp'], peak))
        check(levels['true_peak_dbtp'] <= ceiling and result['targets']['loudness_met'] and result['targets']['true_peak_met'],
              '%s: both targets met: %s' % (program, result['targets']))
        again = ['--set=' + s for s in result['settings']]
        r = run(p('mix.wav'), p('again.wav'), '--program', program, *again, '--force')
        check(r.returncode == 0 and open(out, 'rb').read() == open(p('again.wav'), 'rb').read(),
              '%s: --set %s renders the same file' % (program, ' '.join(result['settings'])))

    # Targets that cannot be met together are named, with the closest result,
    # and the exit status says so.
    r = run(p('mix.wav'), p('miss.wav'), '--program', 'Init', '--target-lufs', '-2', '--true-peak-ceiling', '-6')
    check(r.returncode == 3 and 'NOT MET' in r.stdout and 'closest reached' in r.stdout,
          'unreachable targets are reported: %d %s' % (r.returncode, r.stdout))

    # The JSON holds what a script needs, and no more than the summary shows.
    r = run(p('mix.wav'), p('j.wav'), '--program', 'Mastering 1', '--json', '-')
    doc = json.loads(r.stdout)
    f = doc['files'][0]
    check(r.returncode == 0 and f['status'] == 'ok' and f['program']['name'] == 'Mastering 1', 'JSON names file and program')
    for key in ('integrated_lufs', 'true_peak_dbtp', 'sample_peak_dbfs', 'rms_dbfs', 'loudness_range_lu'):
        check(key in f['input_levels'] and key in f['output_levels'], 'JSON has ' + key)
    check(set(f['gain_reduction_db']) == {'high', 'mid', 'low', 'limiter'} and f['clipped_samples'] == 0
          and f['parameters']['ThrLimiter']['display'] != '', 'JSON has gain reduction, clipping and parameters')
    check(abs(f['output_levels']['sample_peak_dbfs'] - summary_value(r.stderr, 'sample peak')[1]) < 0.006,
          'JSON and summary agree (the summary goes to standard error with --json -)')
    r = run(p('mix.wav'), p('j.wav'), '--program', 'Init', '--json', '-', '--force')
    params = json.loads(r.stdout)['files'][0]['parameters']
    check((params['ThrLimiter'], params['Output']['value'], params['MixM']['value']) ==
          ({'value': 9, 'display': '-4.5'}, 24000, 120), 'JSON parameters are working values with display texts: %s' % params)

    # A batch: a folder to a folder, names and formats kept, one failure
    # reported while the rest go on; an album keeps the tracks' relative levels.
    album = p('album')
    os.mkdir(album)
    write_wav(os.path.join(album, 'a.wav'), 2, 30000, amplitude=0.3)
    write_wav(os.path.join(album, 'b.wav'), 2, 30000, amplitude=0.9, freq=220)
    subprocess.run(['sox', p('mix.wav'), os.path.join(album, 'c.flac')], check=True)
    with open(os.path.join(album, 'd.wav'), 'w') as f:
        f.write('not audio')
    r = run(album, '-o', p('done'), '--target-lufs', '-16', '--jobs', '2', '--json', p('batch.json'))
    batch = json.load(open(p('batch.json')))
    status = {os.path.basename(x['input']): x['status'] for x in batch['files']}
    check(r.returncode == 1 and status == {'a.wav': 'ok', 'b.wav': 'ok', 'c.flac': 'ok', 'd.wav': 'failed'},
          'a failing file is reported and the rest are rendered: %s' % status)
    check(sorted(os.listdir(p('done'))) == ['a.wav', 'b.wav', 'c.flac'], 'outputs keep their names, nothing temporary is left')
    for x in batch['files'][:3]:
        check(abs(x['output_levels']['integrated_lufs'] + 16) <= 0.1, 'each file to its own target: ' + x['input'])
    check('FLAC' in batch['files'][2]['format'], 'a FLAC input stays FLAC')

    os.remove(os.path.join(album, 'd.wav'))
    r = run(album, '-o', p('album_done'), '--album', '--target-lufs', '-16', '--true-peak-ceiling', '-1',
            '--json', p('album.json'), '--report', p('album.png'))
    doc = json.load(open(p('album.json')))
    files = doc['files']
    check(r.returncode == 0 and doc['album']['loudness_met'] and abs(doc['album']['output_integrated_lufs'] + 16) <= 0.1,
          'the album as a whole meets its target: %s %s' % (r.stderr, doc['album']))
    check(len({tuple(x['settings']) for x in files}) == 1, 'every track of the album has the same settings')
    gap_in = files[1]['input_levels']['integrated_lufs'] - files[0]['input_levels']['integrated_lufs']
    gap_out = files[1]['output_levels']['integrated_lufs'] - files[0]['output_levels']['integrated_lufs']
    check(gap_in > 5 and gap_out > 3, 'the album keeps its quiet track quieter (%.1f LU in, %.1f LU out)' % (gap_in, gap_out))

    r = run(album, '-o', p('as_flac'), '--format', 'flac')
    check(r.returncode == 0 and sorted(os.listdir(p('as_flac'))) == ['a.flac', 'b.flac', 'c.flac'],
          '--format chooses the container of a batch: %s' % r.stderr)

    # The report picture, by extension.
    for ext, magic in (('png', b'\x89PNG\r\n\x1a\n'), ('svg', b'<?xml'), ('pdf', b'%PDF')):
        r = run(p('in.wav'), p('rep.wav'), '--report', p('report.' + ext), '--force')
        with open(p('report.' + ext), 'rb') as f:
            check(r.returncode == 0 and f.read(len(magic)) == magic, '--report writes ' + ext)
    with open(p('album.png'), 'rb') as f:
        check(f.read(8) == b'\x89PNG\r\n\x1a\n', 'an album report is drawn')

    # Containers and sample formats written by sox, ffmpeg and libsndfile
    # itself (the renderer with Bypass on) are read, and the output keeps the
    # input's container and sample format.
    short = p('short.wav')
    write_wav(short, 2, 22050, amplitude=0.5)
    subprocess.run(['sox', short, '-r', '48000', p('s48.wav')], check=True)  # Opus takes 48 kHz, not 44.1
    made = [
        (['sox', short, '-b', '24', p('x24.wav')], 'WAVEX', 'Signed 24 bit PCM'),
        (['sox', short, '-e', 'floating-point', '-b', '32', p('xf.wav')], 'WAV', '32 bit float'),
        (['sox', short, '-b', '24', p('x.aiff')], 'AIFF', 'Signed 24 bit PCM'),
        (['sox', short, p('x.w64')], 'W64', 'Signed 16 bit PCM'),
        (['sox', short, '-b', '24', p('x.flac')], 'FLAC', 'Signed 24 bit PCM'),
        (['sox', short, p('x.ogg')], 'OGG', 'Vorbis'),
        (['sox', short, p('x.mp3')], 'MPEG', 'Layer III'),
        (['ffmpeg', '-v', 'error', '-i', short, '-rf64', 'always', p('x.rf64.wav')], 'RF64', 'Signed 16 bit PCM'),
        (['ffmpeg', '-v', 'error', '-i', short, '-c:a', 'pcm_s24be', p('x.aifc')], 'AIFF', 'Signed 24 bit PCM'),
        ([RENDER, short, p('x.caf'), '--set', 'Bypass=on', '--quiet'], 'CAF', 'Signed 16 bit PCM'),
        ([RENDER, p('s48.wav'), p('x.opus'), '--set', 'Bypass=on', '--quiet'], 'OGG', 'Opus'),
    ]
    os.mkdir(p('formats'))
    for command, container, sample in made:
        subprocess.run(command, check=True, capture_output=True)
        source = command[-1] if command[0] != RENDER else command[2]
        name = os.path.basename(source)
        r = run(source, '-o', p('formats'), '--program', 'Mastering 1', '--json', p('fmt.json'))
        result = json.load(open(p('fmt.json')))['files'][0] if os.path.exists(p('fmt.json')) else {}
        fmt = result.get('format', '')
        check(r.returncode == 0 and fmt.startswith(container) and sample in fmt,
              '%s read and written as %s, %s: got %s %s' % (name, container, sample, fmt, r.stderr))
        os.remove(p('fmt.json'))

    # Text metadata is carried over.
    subprocess.run(['ffmpeg', '-v', 'error', '-i', short, '-metadata', 'title=Night Drive', '-metadata', 'artist=The Test',
                    '-metadata', 'album=Samples', p('tagged.flac')], check=True)
    r = run(p('tagged.flac'), p('tagged_out.flac'), '--program', 'Mastering 1')
    probe = subprocess.run(['ffprobe', '-v', 'error', '-show_entries', 'format_tags', '-of', 'json', p('tagged_out.flac')],
                           capture_output=True, text=True)
    tags = {k.lower(): v for k, v in json.loads(probe.stdout)['format'].get('tags', {}).items()}
    check(r.returncode == 0 and tags.get('title') == 'Night Drive' and tags.get('artist') == 'The Test'
          and tags.get('album') == 'Samples', 'title, artist and album are copied: %s' % tags)

    # Errors: clear messages and a non-zero exit, files left alone.
    write_wav(p('three.wav'), 3, 100)
    write_wav(p('slow.wav'), 2, 100, rate=1920)
    write_wav(p('fast.wav'), 2, 100, rate=800000)
    write_wav(p('empty.wav'), 2, 0)
    write_wav(p('blip.wav'), 2, 8000)
    with open(p('notaudio.wav'), 'w') as f:
        f.write('not audio')
    with open(p('movie.mp4'), 'wb') as f:
        f.write(bytes(range(256)) * 4)
    errors = [
        ((p('missing.wav'), p('refused.wav')), 'cannot find'),
        ((p('three.wav'), p('refused.wav')), '3 channels'),
        ((p('slow.wav'), p('refused.wav')), '1920 Hz is too low'),
        ((p('fast.wav'), p('refused.wav')), '800000 Hz is too high'),
        ((p('notaudio.wav'), p('refused.wav')), 'cannot read'),
        ((p('movie.mp4'), p('refused.wav')), 'cannot read'),
        ((p('empty.wav'), p('refused.wav')), 'holds no audio'),
        ((p('blip.wav'), p('refused.wav'), '--target-lufs', '-14'), 'too short'),
        ((p('in.wav'), p('refused.flac'), '--float'), 'cannot write 32-bit float'),
        ((p('in.wav'), p('refused.wav'), '--program', 'Loudest'), 'unknown program'),
        ((p('in.wav'), p('refused.wav'), '--set', 'Volume=3'), 'unknown parameter'),
        ((p('in.wav'), p('refused.wav'), '--set', 'ThrH=-99dB'), 'out of range'),
        ((p('in.wav'), p('refused.wav'), '--target-lufs', '-80'), '--target-lufs'),
        ((p('in.wav'), p('refused.wav'), '--target-lufs', '3'), '--target-lufs'),
        ((p('in.wav'), p('refused.wav'), '--true-peak-ceiling', '0.5'), '--true-peak-ceiling'),
        ((p('in.wav'), p('refused.wav'), '--block', '0'), '--block'),
        ((p('in.wav'), p('refused.wav'), '--loud'), '--loud'),
        ((p('in.wav'), p('refused.wav'), '--report', p('x.gif')), '.png, .svg or .pdf'),
        ((p('in.wav'), '-o', os.path.join(p('notaudio.wav'), 'sub')), 'cannot write to the folder'),
        ((p('in.wav'), p('out.wav')), 'exists'),
        ((p('in.wav'), p('in.wav'), '--force'), 'is the input'),
        ((p('in.wav'), p('album')), 'is a folder'),
        ((p('in.wav'), '-o', tmp, '--force'), 'is the input'),
    ]
    before = os.path.getmtime(p('out.wav')), read_wav(p('in.wav'))[2]
    for args, message in errors:
        r = run(*args)
        check(r.returncode != 0 and message in r.stderr, '%s: %s (got %d: %s)' % (' '.join(args[1:]), message, r.returncode, r.stderr.strip()))
        check(not os.path.exists(p('refused.wav')) and not os.path.exists(p('refused.flac')),
              'no output is left by a refused run: ' + message)
    check(not [n for n in os.listdir(tmp) if n.endswith('.part')], 'no temporary file is left')
    check((os.path.getmtime(p('out.wav')), read_wav(p('in.wav'))[2]) == before, 'existing output and input untouched')
    r = run(p('in.wav'), p('out.wav'), '--force')
    check(r.returncode == 0, '--force overwrites the output')

    # A render stopped half-way leaves nothing under the output's name.
    subprocess.run(['sox', '-n', '-r', '44100', '-c', '2', p('long.wav'), 'synth', '30', 'pinknoise'], check=True)
    proc = subprocess.Popen([RENDER, p('long.wav'), p('stopped.wav'), '--block', '1', '--quiet'])
    try:
        proc.wait(timeout=0.5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    check(proc.returncode != 0 and not os.path.exists(p('stopped.wav')),
          'a stopped render leaves no file under the final name (status %s)' % proc.returncode)

    r = subprocess.run([RENDER, '--help'], capture_output=True, text=True)
    check(r.returncode == 0 and 'Examples:' in r.stdout and '--target-lufs' in r.stdout, '--help lists options and examples')
    r = subprocess.run([RENDER, '--version'], capture_output=True, text=True)
    check(r.returncode == 0 and r.stdout.startswith('orvalis-render '), '--version')

print('%d passed, %d failed' % (passed, len(failures)))
sys.exit(1 if failures else 0)
