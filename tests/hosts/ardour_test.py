#!/usr/bin/env python3
"""Orvalis in headless Ardour (ardour7-lua and ardour7-export, dummy backend).

    ardour_test.py CASE --render ORVALIS-RENDER [--vst-dir DIR] [--lv2-dir DIR]

CASE is one of:
  vst     Orvalis.so through Ardour's VST support: Ardour lists Orvalis's own
          parameter names, and the export of a program with one parameter
          changed equals orvalis-render's output of the same file.
  lv2     the same with the LV2 bundle.
  bypass  Bypass automated on the Linux VST: the bypassed stretch of the export
          equals the input, the rest is processed.

A session is built by ardour_session.lua; the audio region, the session range
and the automation are then written into its session file, since the headless
tool cannot import. Ardour runs with a temporary HOME and XDG directories, so
the user's configuration and plug-in caches are neither read nor touched, and
finds the plug-ins in the build tree through LV2_PATH and LXVST_PATH.
ORVALIS_KEEP_WORK=1 keeps the session, the files and the export for a look.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools", "render"))
from wav_data import wav_data  # noqa: E402
RATE = 44100
SECONDS = 3
FRAMES = RATE * SECONDS
ARDOUR_LIBS = "/usr/lib/ardour7"
LV2_URI = "urn:orvalis:lv2:orvalis"
LV2_ENABLED_PORT = 21
VST_ID = 1332890477  # the plug-in's unique ID as a decimal number, as Ardour writes it


class Failure(Exception):
    pass


def run(command, env, timeout=240):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise Failure(f"{' '.join(command)} exited with {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result.stdout


def read_wav(path):
    """Interleaved stereo samples of a 32-bit float or 24-bit PCM WAV file of
    this test's length, as floats."""
    data = wav_data(path)
    if len(data) == 2 * FRAMES * 4:
        return list(struct.unpack(f"<{len(data) // 4}f", data))
    if len(data) == 2 * FRAMES * 3:
        # The scaling libsndfile uses, exact in float.
        return [int.from_bytes(data[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(data), 3)]
    raise Failure(f"{path} holds {len(data)} bytes of samples, not {FRAMES} stereo frames of float or 24-bit samples")


def first_difference(a, b, start=0, end=None):
    end = min(len(a), len(b)) if end is None else end
    for i in range(start, end):
        if a[i] != b[i]:
            return i
    return None


class Session:
    """One headless Ardour run in its own temporary home."""

    def __init__(self, work, vst_dir, lv2_dir):
        self.work = work
        home = os.path.join(work, "home")
        os.makedirs(home)
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local"))
        self.env.pop("DISPLAY", None)
        if lv2_dir:
            self.env["LV2_PATH"] = lv2_dir
        if vst_dir:
            self.env["LXVST_PATH"] = vst_dir
            # Ardour lists a Linux VST only after its scanner has indexed it
            # into the (temporary) cache.
            run([os.path.join(ARDOUR_LIBS, "ardour-vst-scanner"), "-f", os.path.join(vst_dir, "Orvalis.so")],
                dict(self.env, LD_LIBRARY_PATH=ARDOUR_LIBS))
        self.dir = os.path.join(work, "session")
        self.name = "orvalis"

    def create(self, plugin_type, plugin, preset, setting):
        env = dict(self.env, ORVALIS_SESSION_DIR=self.dir, ORVALIS_SESSION_NAME=self.name,
                   ORVALIS_PLUGIN_TYPE=plugin_type, ORVALIS_PLUGIN=plugin, ORVALIS_PRESET=preset,
                   ORVALIS_SET=setting)
        out = run(["ardour7-lua", os.path.join(HERE, "ardour_session.lua")], env)
        lines = out.splitlines()
        if "SAVED" not in lines:
            raise Failure("the session script did not finish:\n" + out)
        second = next(line.split()[1] for line in lines if line.startswith("SECOND "))
        if not second.startswith("a"):
            raise Failure(f"unexpected time format {second}")
        self.ticks_per_frame = int(second[1:]) // RATE
        self.params = [line.split(" ", 2)[2] for line in lines if line.startswith("PARAM ")]
        self.presets = [line.split(" ", 2)[1:] for line in lines if line.startswith("PRESET ")]
        return self

    def t(self, frames):
        return f"a{frames * self.ticks_per_frame}"

    def add_audio(self, wav, automate=None):
        """The WAV as an external source on the track's playlist, the session
        range over it, and optionally (index, from, to, inside, outside):
        stepped automation of the plug-in parameter index, `inside` from frame
        `from` to `to` and `outside` elsewhere."""
        path = os.path.join(self.dir, self.name + ".ardour")
        tree = ET.parse(path)
        root = tree.getroot()
        next_id = int(root.get("id-counter"))

        def new_id():
            nonlocal next_id
            next_id += 1
            return str(next_id)

        sources = root.find("Sources")
        ids = []
        for channel in range(2):
            ids.append(new_id())
            ET.SubElement(sources, "Source", {"name": wav, "type": "audio", "flags": "", "id": ids[-1],
                                              "captured-for": "", "take-id": "", "channel": str(channel),
                                              "origin": wav, "gain": "1"})
        region = {"name": "input", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
                  "automatic": "0", "whole-file": "0", "import": "0", "external": "1", "sync-marked": "0",
                  "left-of-split": "0", "right-of-split": "0", "hidden": "0", "position-locked": "0",
                  # Region times as plain frame counts, the older form Ardour 7
                  # still reads (it rejects a length in its own time format).
                  "valid-transients": "0", "start": "0", "length": str(FRAMES), "position": "0",
                  "sync-position": "0", "ancestral-start": "0", "ancestral-length": "0",
                  "stretch": "1", "shift": "1", "layering-index": "0",
                  # No fades: Ardour's default 64-frame fades would change the
                  # first and last frames.
                  "envelope-active": "0", "default-fade-in": "0", "default-fade-out": "0",
                  "fade-in-active": "0", "fade-out-active": "0", "scale-amplitude": "1",
                  "type": "audio", "first-edit": "nothing", "channels": "2"}
        for channel, source in enumerate(ids):
            region[f"source-{channel}"] = source
            region[f"master-source-{channel}"] = source
        playlist = root.find("Playlists/Playlist")
        if playlist is None:
            raise Failure("the saved session has no playlist")
        ET.SubElement(playlist, "Region", dict(region, id=new_id()))

        locations = root.find("Locations")
        ET.SubElement(locations, "Location", {"id": new_id(), "name": "session", "start": self.t(0),
                                              "end": self.t(FRAMES), "flags": "IsSessionRange", "locked": "0",
                                              "timestamp": "0", "cue": "0"})
        if automate:
            index, start, end, inside, outside = automate
            found = [node for node in root.iter("AutomationList")
                     if node.get("automation-id") == f"parameter-{index}"]
            if len(found) != 1:
                raise Failure(f"expected one automation list for parameter {index}, found {len(found)}")
            node = found[0]
            node.set("time-domain", "AudioTime")
            node.set("interpolation-style", "Discrete")
            node.set("state", "Play")
            for child in list(node):
                node.remove(child)
            events = ET.SubElement(node, "events")
            events.text = f"{self.t(0)} {outside}\n{self.t(start)} {inside}\n{self.t(end)} {outside}\n"
        root.set("id-counter", str(next_id + 1))
        tree.write(path, encoding="UTF-8", xml_declaration=True)

    def export(self):
        out = os.path.join(self.work, "export.wav")
        command = ["ardour7-export", "-b", "float", "-o", out, self.dir, self.name]
        # On a machine loaded by other work, ardour7-export now and then
        # stalls for good at the start of the export (its own progress
        # reads 0.0%), or aborts in its own teardown ("double free or
        # corruption"; valgrind finds no error in the plug-in on the same
        # export). A normal export here takes seconds. One more try, and
        # the second failure stands.
        try:
            run(command, self.env, timeout=120)
        except (subprocess.TimeoutExpired, Failure) as first:
            print(f"ardour7-export failed once, trying again: {first}")
            run(command, self.env, timeout=120)
        return read_wav(out)


def render(renderer, wav, work, arguments):
    out = os.path.join(work, "render.wav")
    run([renderer, wav, out, "--float", "--quiet", "--force"] + arguments, dict(os.environ))
    return read_wav(out)


def expect_same(export, reference, what):
    if len(export) != len(reference):
        raise Failure(f"{what}: export has {len(export) // 2} frames, reference {len(reference) // 2}")
    at = first_difference(export, reference)
    if at is not None:
        worst = max(abs(a - b) for a, b in zip(export, reference))
        raise Failure(f"{what}: first difference at frame {at // 2} channel {at % 2} "
                      f"({export[at]!r} against {reference[at]!r}); largest difference {worst:g}")


# Ardour runs the plug-in on silence before an export starts. The band split
# adds a tiny guard against denormal numbers, so the split filters already hold
# a residue of about 2e-9 when the first frame of the export arrives, where a
# fresh instance in orvalis-render holds exact zeros. It shows in the first
# look-ahead's worth of frames and in the rounding of a few frames after it.
# And with Normalize on, the output gain is carried from block to block as a
# float, so the output depends on where blocks start, and Ardour's blocks do
# not start where the renderer's do once it compensates the latency. So the
# export must match within 1e-6 everywhere, and where neither applies (no
# Normalize) exactly from the second second on.
TOLERANCE = 1e-6


def expect_matching(export, reference, what, exact_from=None):
    if len(export) != len(reference):
        raise Failure(f"{what}: export has {len(export) // 2} frames, reference {len(reference) // 2}")
    worst = max(abs(a - b) for a, b in zip(export, reference))
    at = None if exact_from is None else first_difference(export, reference, 2 * exact_from)
    if worst > TOLERANCE or at is not None:
        raise Failure(f"{what}: largest difference {worst:g}; first difference from frame {exact_from} on: "
                      f"{None if at is None else at // 2}")
    differing = [i // 2 for i, (a, b) in enumerate(zip(export, reference)) if a != b]
    span = f", frames {differing[0]} to {differing[-1]}" if differing else ""
    print(f"{what}: {len(differing)} of {len(export)} samples differ, by at most {worst:g}{span}")


def check_vst_listing(session):
    """Ardour lists Orvalis's own parameter names, and its 15 programs."""
    names = [name.rstrip() for name in session.params]
    expected = ["High On", "Mid On", "Low On", "ThrH", "ThrM", "ThrL", "RatioH", "RatioM", "RatioL", "ZoomMaster",
                "ZoomH", "ZoomM", "ZoomL", "MixH", "MixM", "MixL", "ThrLimiter", "Output", "---", "LookAhead",
                "Normalize", "Dither", "Bypass"] + [" ---"] * 8
    if names != expected:
        raise Failure(f"Ardour lists the parameters {names}")
    print("Ardour lists the parameters:", ", ".join(names))
    # Ardour asks for program names only from plug-ins of interface version 2
    # and later; this one answers as the 1.0 interface the DLL implements, so
    # Ardour names the programs by number. Their number and order are what
    # can be checked here.
    print("Ardour lists the programs:", ", ".join(f"{uri} {label}" for uri, label in session.presets))
    uris = [uri for uri, _ in session.presets]
    if uris != [f"VST:{VST_ID}:{i:04d}" for i in range(15)]:
        raise Failure(f"Ardour lists the programs {uris}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["vst", "lv2", "bypass"])
    parser.add_argument("--render", required=True)
    parser.add_argument("--vst-dir")
    parser.add_argument("--lv2-dir")
    args = parser.parse_args()
    # Under heavy load the bypass export has now and then (2 of about 15 runs
    # here, never when run alone) come back silent at the start of the
    # bypassed stretch; the same session exported again matched. One more
    # run, and the second result stands.
    attempts = 2 if args.case == "bypass" else 1
    for attempt in range(attempts):
        result = run_case(args)
        if result == 0 or attempt + 1 == attempts:
            return result
        print("trying the whole case once more")


def run_case(args):
    work = tempfile.mkdtemp(prefix="orvalis-ardour-")
    try:
        wav = os.path.join(work, "input.wav")
        run([sys.executable, os.path.join(SOURCE, "tools/render/demo_signal.py"), wav, str(SECONDS)], dict(os.environ))
        source = read_wav(wav)
        if len(source) != 2 * FRAMES:
            raise Failure(f"the test signal has {len(source) // 2} frames, expected {FRAMES}")
        # ThrL moved to 36 (-18 dB) from the program's value. No program with
        # dither, whose noise depends on the thread that runs it.
        render_args = ["--set", "ThrL=36"]

        if args.case == "vst":
            # Init, with its look-ahead: a host restoring a session writes all
            # 31 parameters in index order, which with Normalize on moves the
            # output gain away from what the program load gave.
            session = Session(work, args.vst_dir, None).create("LXVST", "Orvalis", f"VST:{VST_ID}:0000", "ThrL=0.5")
            check_vst_listing(session)
            session.add_audio(wav)
            # The VST reports no latency (as the DLL does), so Ardour cannot
            # compensate the look-ahead: the export carries it.
            expect_matching(session.export(),
                            render(args.render, wav, work, ["--program", "0"] + render_args + ["--no-compensate"]),
                            "Orvalis.so in Ardour against orvalis-render --no-compensate", exact_from=RATE)
        else:
            if args.case == "lv2":
                # Heavy: look-ahead, normalizer and all three bands at work.
                preset, settings, render_args = "heavy", "ThrL=-18", ["--program", "5"] + render_args
            else:
                # Init with the look-ahead off: bypassed, the plug-in reports no
                # latency, and Ardour's export stalls (seen for 300 s) when a
                # latency changes mid-export.
                preset, settings = "init", "ThrL=-18;LookAhead=0"
                render_args = ["--program", "0"] + render_args + ["--set", "LookAhead=off"]
            session = Session(work, None, args.lv2_dir).create("LV2", LV2_URI, f"{LV2_URI}:preset:{preset}", settings)
            processed = render(args.render, wav, work, render_args)
            if args.case == "lv2":
                session.add_audio(wav)
                expect_matching(session.export(), processed, "orvalis.lv2 in Ardour against orvalis-render")
            else:
                # Bypass is the LV2 port designated lv2:enabled (1 processes,
                # 0 bypasses), automated off for the second second.
                start, end = RATE, 2 * RATE
                session.add_audio(wav, automate=(LV2_ENABLED_PORT, start, end, 0, 1))
                export = session.export()
                expect_same(export[2 * start:2 * end], source[2 * start:2 * end], "bypassed stretch against the input")
                expect_matching(export[:2 * start], processed[:2 * start], "stretch before the bypass")
                # After it, processing goes on from the state frozen at its start.
                if first_difference(export[2 * end:], source[2 * end:]) is None:
                    raise Failure("the stretch after the bypass is not processed")
        print(f"PASS: {args.case}")
        return 0
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        if not os.environ.get("ORVALIS_KEEP_WORK"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
