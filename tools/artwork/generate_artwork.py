#!/usr/bin/python3
"""Draws the editor's 13 bitmaps into resources/ from the layout the code uses.

    tools/artwork/generate_artwork.py [OUTPUT_DIR]

Positions come from editor/layout.h and bitmap numbers from
resources/resource_ids.h, so moving a widget there and running this again
gives a matching background. Text uses Liberation Sans (Debian package
fonts-liberation) through Pillow (python3-pil). Everything is drawn from fixed
numbers: the same inputs give the same files byte for byte.
"""
import os
import re
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FONT_DIR = "/usr/share/fonts/truetype/liberation"

# --- layout, read from the code --------------------------------------------


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def resource_ids():
    ids = {}
    for name, value in re.findall(r"^#define\s+(ID\w+)\s+(\d+)", read("resources/resource_ids.h"), re.M):
        ids[name] = int(value)
    return ids


def rect_table(source, name):
    m = re.search(name + r"\{\{(.*?)\}\};", source, re.S)
    if not m:
        raise SystemExit("table %s not found in editor/layout.h" % name)
    return [tuple(int(v) for v in row)
            for row in re.findall(r"\{(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+)\}", m.group(1))]


def widgets(source):
    row = re.compile(r'\{WidgetKind::(\w+),\s*"([\w ]+)",\s*\w+,\s*(\w+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),'
                     r'\s*(\d+),\s*(\d+),\s*DisplayType::\w+,\s*([^,]+),\s*([^,]+),\s*([-\d.]+)f')
    result = {}
    for kind, name, bitmap, x, y, bx, by, w, h, lo, hi, length in row.findall(source):
        result[name] = dict(kind=kind, bitmap=bitmap, x=int(x), y=int(y), boxX=int(bx), boxY=int(by), w=int(w),
                            h=int(h), length=float(length))
    if len(result) != 22:
        raise SystemExit("expected 22 widgets in editor/layout.h, found %d" % len(result))
    return result


LAYOUT = read("editor/layout.h")
IDS = resource_ids()
W = widgets(LAYOUT)
WAVES = rect_table(LAYOUT, "kWaveDisplayAreas")
GR_STRIPS = rect_table(LAYOUT, "kGainReductionStrips")
OUT_METER = rect_table(LAYOUT, "kOutputMeterArea")[0]
RMS_BOX = rect_table(LAYOUT, "kRmsBox")[0]
LABELS = rect_table(LAYOUT, "kLabelRegions")
WIDTH, HEIGHT = 654, 431
GR_PX_PER_3DB = int(re.search(r"kGainReductionPixelsPer3Db = (\d+)", LAYOUT).group(1))
OUT_PX_PER_3DB = int(re.search(r"kOutputPixelsPer3Db = (\d+)", LAYOUT).group(1))
OUT_TOP_DB = int(re.search(r"kOutputScaleTopDb = (-?\d+)", LAYOUT).group(1))
OUT_BOTTOM_DB = int(re.search(r"kOutputScaleBottomDb = (-?\d+)", LAYOUT).group(1))

# --- palette and fonts -----------------------------------------------------

FACE = (44, 48, 56)
FACE_DARK = (33, 36, 42)
PANEL = (54, 59, 68)
PANEL_HI = (82, 89, 100)
PANEL_LO = (24, 26, 31)
LABEL = (196, 203, 212)
LABEL_DIM = (140, 148, 160)
ACCENT = (122, 170, 230)
BOX = (70, 75, 84)
BOX_LO = (30, 32, 37)
BOX_HI = (104, 110, 120)
WAVE_BG = (9, 17, 44)
WAVE_GRID = (24, 38, 80)
WAVE_AXIS = (40, 60, 116)
METER_DARK = (15, 17, 21)


def font(size, bold=False):
    name = "LiberationSans-Bold.ttf" if bold else "LiberationSans-Regular.ttf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


F_LABEL = font(10)
F_LABEL_BOLD = font(10, True)
F_SMALL = font(9)
F_BAND = font(12, True)
F_TITLE = font(21, True)
F_SUBTITLE = font(10)
F_BUTTON = ImageFont.truetype(os.path.join(FONT_DIR, "LiberationSansNarrow-Bold.ttf"), 9)


def text_centred(d, cx, cy, text, fnt, fill):
    """Centres text on (cx, cy), the middle of its capital letters."""
    d.text((cx, cy), text, font=fnt, fill=fill, anchor="mm")


def text_in(d, rect, text, fnt, fill):
    x, y, w, h = rect
    d.text((x + w / 2, y + h - 1), text, font=fnt, fill=fill, anchor="ms")


def bevel(d, x0, y0, x1, y1, fill, hi, lo, radius=0):
    """A raised rectangle with inclusive corners (x0, y0)-(x1, y1)."""
    if radius:
        d.rounded_rectangle((x0, y0, x1, y1), radius, fill=lo)
        d.rounded_rectangle((x0, y0, x1 - 1, y1 - 1), radius, fill=hi)
        d.rounded_rectangle((x0 + 1, y0 + 1, x1 - 1, y1 - 1), radius, fill=fill)
    else:
        d.rectangle((x0, y0, x1, y1), fill=fill)
        d.line((x0, y0, x1, y0), fill=hi)
        d.line((x0, y0, x0, y1), fill=hi)
        d.line((x0, y1, x1, y1), fill=lo)
        d.line((x1, y0, x1, y1), fill=lo)


def inset(d, x, y, w, h, fill, lo=BOX_LO, hi=BOX_HI):
    """A sunken w x h rectangle at (x, y), its frame outside the area."""
    d.rectangle((x, y, x + w - 1, y + h - 1), fill=fill)
    d.line((x - 1, y - 1, x + w, y - 1), fill=lo)
    d.line((x - 1, y - 1, x - 1, y + h), fill=lo)
    d.line((x - 1, y + h, x + w, y + h), fill=hi)
    d.line((x + w, y - 1, x + w, y + h), fill=hi)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# --- pieces of the background ----------------------------------------------


def face(img):
    d = ImageDraw.Draw(img)
    for y in range(HEIGHT):
        d.line((0, y, WIDTH - 1, y), fill=mix(FACE, FACE_DARK, y / (HEIGHT - 1)))
    # A fine brushed texture: every other row a shade darker.
    for y in range(0, HEIGHT, 2):
        for x in range(WIDTH):
            r, g, b = img.getpixel((x, y))
            img.putpixel((x, y), (r - 2, g - 2, b - 2))
    d.rectangle((0, 0, WIDTH - 1, HEIGHT - 1), outline=PANEL_LO)
    d.line((1, 1, WIDTH - 2, 1), fill=PANEL_HI)
    d.line((1, 1, 1, HEIGHT - 2), fill=PANEL_HI)


def value_box(d, x, y):
    inset(d, x, y, 42, 15, BOX)
    d.line((x, y, x + 41, y), fill=mix(BOX, BOX_LO, 0.5))


def fader_slot(d, wgt, ticks):
    """The groove a value fader's handle runs in, and its scale ticks."""
    cx = wgt["x"] + wgt["w"] // 2
    top = wgt["y"] + 1
    bottom = wgt["y"] + int(wgt["length"])
    d.rectangle((cx - 2, top - 3, cx + 1, bottom + 3), fill=(12, 13, 16))
    d.line((cx - 2, top - 3, cx + 1, top - 3), fill=(8, 8, 10))
    d.line((cx + 2, top - 2, cx + 2, bottom + 3), fill=(90, 96, 106))
    for i in range(ticks):
        y = top + round(i * (bottom - top) / (ticks - 1))
        long = i in (0, ticks - 1) or i == (ticks - 1) // 2
        for x0, x1 in ((wgt["x"] - (6 if long else 4), wgt["x"] - 2), (wgt["x"] + wgt["w"] + 1, wgt["x"] + wgt["w"] + (5 if long else 3))):
            d.line((x0, y, x1, y), fill=LABEL_DIM if long else (104, 111, 122))


def zoom_slot(img, d, wgt):
    cx = wgt["x"] + wgt["w"] // 2
    top, bottom = wgt["y"], wgt["y"] + int(wgt["length"]) - 1
    d.rectangle((cx - 1, top - 2, cx + 1, bottom + 2), fill=(12, 13, 16))
    d.line((cx + 2, top - 1, cx + 2, bottom + 2), fill=(90, 96, 106))
    # Written upward, as the slot is narrower than the word.
    label = Image.new("L", (30, 11), 0)
    ImageDraw.Draw(label).text((15, 5), "ZOOM", font=F_SMALL, fill=255, anchor="mm")
    label = label.rotate(90, expand=True)
    img.paste(Image.new("RGB", label.size, LABEL_DIM), (cx - 5, top - 44), label)
    for y in (top, (top + bottom) // 2, bottom):
        d.line((wgt["x"] - 3, y, wgt["x"] - 1, y), fill=LABEL_DIM)
        d.line((wgt["x"] + wgt["w"], y, wgt["x"] + wgt["w"] + 2, y), fill=LABEL_DIM)


def wave_area(d, rect):
    x, y, w, h = rect
    inset(d, x, y, w, h, WAVE_BG, lo=(6, 8, 14), hi=PANEL_HI)
    for gy in range(0, h, 16):
        if gy:
            d.line((x, y + gy, x + w - 1, y + gy), fill=WAVE_GRID)
    for gx in range(0, w, 20):
        if gx:
            for yy in range(y, y + h, 2):
                d.point((x + gx, yy), fill=WAVE_GRID)
    d.line((x, y + h // 2, x + w - 1, y + h // 2), fill=WAVE_AXIS)


def led_column(d, x, y, w, h, colour_at, dim):
    """A segmented meter column: one dark row after every two lit ones."""
    for r in range(h):
        c = colour_at(r)
        if dim:
            c = mix(METER_DARK, c, 0.16)
        if r % 3 == 2:
            c = mix(c, (0, 0, 0), 0.55)
        d.line((x, y + r, x + w - 1, y + r), fill=c)


def gr_colour(r):
    return mix((255, 196, 60), (236, 80, 32), min(r, 124) / 124)


def out_colour(r):
    zero_row = (OUT_TOP_DB * OUT_PX_PER_3DB) // 3
    if r < zero_row:
        return (236, 52, 40)
    if r < zero_row + OUT_PX_PER_3DB:
        return (240, 200, 50)
    return mix((120, 220, 80), (50, 180, 70), (r - zero_row) / (289 - zero_row))


def gr_strip(d, rect, marks, label=False):
    x, y, w, h = rect
    inset(d, x, y, w, h, METER_DARK, lo=(6, 8, 10), hi=PANEL_HI)
    led_column(d, x, y, w, h, gr_colour, dim=True)
    for i in range(marks):
        ty = y + i * GR_PX_PER_3DB
        d.line((x + w + 1, ty, x + w + 3, ty), fill=LABEL_DIM)
        d.text((x + w + 5, ty), "0" if i == 0 else "-%d" % (3 * i), font=F_SMALL, fill=LABEL, anchor="lm")
    if label:
        text_centred(d, x + w // 2, y - 7, "GR", F_SMALL, LABEL_DIM)


def output_meter(d, rect):
    x, y, w, h = rect
    inset(d, x, y, w, h, (8, 9, 11), lo=(6, 8, 10), hi=PANEL_HI)
    led_column(d, x, y, 15, h, out_colour, dim=True)
    led_column(d, x + 16, y, 15, h, out_colour, dim=True)
    for db in range(OUT_TOP_DB, OUT_BOTTOM_DB - 1, -3):
        ty = y + (OUT_TOP_DB - db) * OUT_PX_PER_3DB // 3
        ty = min(ty, y + h - 1)
        d.line((x - 4, ty, x - 2, ty), fill=LABEL_DIM)
        d.text((x - 6, ty), ("+%d" % db) if db > 0 else str(db), font=F_SMALL,
               fill=(236, 120, 110) if db > 0 else LABEL, anchor="rm")
    text_centred(d, x + 7, y + h + 7, "L", F_SMALL, LABEL_DIM)
    text_centred(d, x + 23, y + h + 7, "R", F_SMALL, LABEL_DIM)
    text_centred(d, x + w // 2, y - 8, "OUT", F_LABEL_BOLD, LABEL)


BUTTON_TEXT = {
    "LookAhead": ("LOOK", "AHEAD"),
    "Normalize": ("AUTO", "NORMALIZE"),
    "Dither": ("16 BIT", "DITHER"),
    "Bypass": ("", "BYPASS"),
}


def button_face(size, lines, lit, red=False):
    w, h = size
    img = Image.new("RGB", size, FACE)
    d = ImageDraw.Draw(img)
    if red:
        fill, hi, lo, ink = ((196, 38, 34), (240, 110, 100), (90, 10, 10), (255, 240, 236)) if lit else \
            ((86, 40, 42), (130, 72, 74), (36, 14, 16), (214, 160, 158))
    else:
        fill, hi, lo, ink = ((226, 160, 40), (255, 214, 120), (110, 70, 10), (40, 24, 0)) if lit else \
            ((62, 67, 76), (100, 106, 116), (22, 24, 28), (176, 183, 193))
    d.rectangle((0, 0, w - 1, h - 1), fill=PANEL_LO)
    bevel(d, 0, 0, w - 1, h - 1, fill, hi, lo, radius=3)
    top, bottom = lines
    if top:
        text_centred(d, w / 2, h / 2 - 4, top, F_BUTTON, ink)
        text_centred(d, w / 2, h / 2 + 4, bottom, F_BUTTON, ink)
    else:
        text_centred(d, w / 2, h / 2, bottom, F_BUTTON, ink)
    return img


def on_switch(lit):
    img = Image.new("RGB", (28, 13), PANEL)
    d = ImageDraw.Draw(img)
    fill, hi, lo, ink = ((60, 200, 96), (150, 250, 170), (10, 90, 30), (6, 40, 12)) if lit else \
        ((40, 44, 50), (88, 94, 104), (18, 20, 24), (150, 158, 168))
    bevel(d, 0, 0, 27, 12, fill, hi, lo, radius=2)
    text_centred(d, 14, 6, "ON", F_BUTTON, ink)
    return img


def band_panel(d, img, band, name):
    thr = W["Thr" + "HML"[band]]
    ratio = W["Ratio" + "HML"[band]]
    zoom = W["Zoom" + "HML"[band]]
    on = W[("High", "Mid", "Low")[band] + " On"]
    wave = WAVES[band]
    strip = GR_STRIPS[band]
    top = thr["boxY"] - 9
    bottom = top + 136 if band < 2 else HEIGHT - 6
    bevel(d, 5, top, 341, bottom, PANEL, PANEL_HI, PANEL_LO, radius=4)
    text_centred(d, on["x"] + on["w"] / 2, thr["boxY"] + 6, name, F_BAND, (236, 240, 246))
    text_centred(d, on["x"] + on["w"] / 2, on["y"] + on["h"] + 8, "BAND", F_SMALL, LABEL_DIM)
    img.paste(on_switch(False), (on["x"], on["y"]))
    for wgt, label in ((thr, "Thresh"), (ratio, "Ratio")):
        value_box(d, wgt["boxX"], wgt["boxY"])
        text_centred(d, wgt["boxX"] + 21, wgt["boxY"] + 22, label, F_LABEL, LABEL)
        fader_slot(d, wgt, 7)
    wave_area(d, wave)
    zoom_slot(img, d, zoom)
    gr_strip(d, strip, 4)


def background():
    img = Image.new("RGB", (WIDTH, HEIGHT), FACE)
    face(img)
    d = ImageDraw.Draw(img)
    for band, name in enumerate(("HIGH", "MID", "LOW")):
        band_panel(d, img, band, name)

    # Title line: the product name and what it is.
    title_rect = LABELS[4]
    tx, ty, tw, th = title_rect
    baseline = ty + th - 1
    d.text((tx, baseline), "ORVALIS", font=F_TITLE, fill=(240, 244, 250), anchor="ls")
    name_w = d.textlength("ORVALIS", font=F_TITLE)
    d.text((tx + name_w + 8, baseline), "Multiband Dynamics Processor", font=F_SUBTITLE, fill=ACCENT, anchor="ls")
    d.line((tx, baseline + 4, 647, baseline + 4), fill=PANEL_LO)
    d.line((tx, baseline + 5, 647, baseline + 5), fill=PANEL_HI)

    # Master panel: the master display with its zoom and meter, and the RMS box.
    master = WAVES[3]
    zm = W["ZoomMaster"]
    bevel(d, master[0] - 8, master[1] - 24, RMS_BOX[0] + RMS_BOX[2] + 4, 216, PANEL, PANEL_HI, PANEL_LO, radius=4)
    d.text((master[0], master[1] - 8), "MASTER", font=F_BAND, fill=(236, 240, 246), anchor="ls")
    wave_area(d, master)
    zoom_slot(img, d, zm)
    gr_strip(d, GR_STRIPS[3], 3, label=True)
    value_box(d, RMS_BOX[0], RMS_BOX[1])
    text_centred(d, RMS_BOX[0] + 21, RMS_BOX[1] + 22, "RMS", F_LABEL, LABEL)

    # Output meter panel.
    ox, oy, ow, oh = OUT_METER
    bevel(d, ox - 24, master[1] - 24, WIDTH - 6, oy + oh + 16, PANEL, PANEL_HI, PANEL_LO, radius=4)
    output_meter(d, OUT_METER)

    # Mix, limiter and output groups.
    mixes = [W["MixL"], W["MixM"], W["MixH"]]
    lim, out = W["ThrLimiter"], W["Output"]
    gtop, gbottom = 220 - 3, 383
    bevel(d, mixes[0]["boxX"] - 5, gtop, mixes[2]["boxX"] + 46, gbottom, PANEL, PANEL_HI, PANEL_LO, radius=4)
    bevel(d, lim["boxX"] - 3, gtop, lim["boxX"] + 45, gbottom, PANEL, PANEL_HI, PANEL_LO, radius=4)
    bevel(d, out["boxX"] - 3, gtop, out["boxX"] + 45, gbottom, PANEL, PANEL_HI, PANEL_LO, radius=4)
    for wgt, region, label in zip(mixes, LABELS[0:3], ("Low", "Mid", "High")):
        value_box(d, wgt["boxX"], wgt["boxY"])
        text_in(d, region, label, F_LABEL, LABEL)
        fader_slot(d, wgt, 9)
    mix_label = LABELS[3]
    text_in(d, mix_label, "Mix", F_LABEL_BOLD, ACCENT)
    for wgt, label, group in ((lim, "Thresh", "Limiter"), (out, "Level", "Output")):
        value_box(d, wgt["boxX"], wgt["boxY"])
        text_in(d, (wgt["boxX"], LABELS[0][1], 42, LABELS[0][3]), label, F_LABEL, LABEL)
        fader_slot(d, wgt, 9)
        text_in(d, (wgt["boxX"], mix_label[1], 42, mix_label[3]), group, F_LABEL_BOLD, ACCENT)

    # The four switches along the bottom, unlit.
    bx0 = W["LookAhead"]["x"] - 6
    bx1 = W["Bypass"]["x"] + W["Bypass"]["w"] + 5
    by = W["LookAhead"]["y"]
    bevel(d, bx0, by - 5, bx1, by + 26, FACE_DARK, PANEL_LO, PANEL_HI, radius=3)
    for name in BUTTON_TEXT:
        wgt = W[name]
        img.paste(button_face((wgt["w"], wgt["h"]), BUTTON_TEXT[name], False, red=name == "Bypass"), (wgt["x"], wgt["y"]))
    d.text((bx1 + 8, by + 10), "v1.1", font=F_SMALL, fill=LABEL_DIM, anchor="lm")
    return img


def handle(line):
    """A 16 x 34 fader cap; its centre row 17 carries the coloured line."""
    img = Image.new("RGB", (16, 34), PANEL_LO)
    d = ImageDraw.Draw(img)
    for y in range(34):
        t = abs(y - 17) / 17
        d.line((1, y, 14, y), fill=mix((214, 218, 224), (120, 126, 136), t))
    d.rectangle((0, 0, 15, 33), outline=(30, 32, 36))
    d.line((1, 1, 14, 1), fill=(240, 242, 246))
    d.line((1, 1, 1, 32), fill=(236, 238, 242))
    for y in (5, 8, 11, 23, 26, 29):
        d.line((3, y, 12, y), fill=(96, 100, 108))
        d.line((3, y + 1, 12, y + 1), fill=(236, 238, 242))
    d.line((1, 16, 14, 16), fill=mix(line, (0, 0, 0), 0.35))
    d.line((1, 17, 14, 17), fill=line)
    d.line((1, 18, 14, 18), fill=mix(line, (0, 0, 0), 0.35))
    return img


def zoom_handle():
    img = Image.new("RGB", (13, 21), PANEL_LO)
    d = ImageDraw.Draw(img)
    for y in range(21):
        d.line((1, y, 11, y), fill=mix((206, 210, 218), (118, 124, 134), abs(y - 10) / 10))
    d.rectangle((0, 0, 12, 20), outline=(30, 32, 36))
    d.line((1, 1, 11, 1), fill=(238, 240, 244))
    for y in (4, 7, 14, 17):
        d.line((3, y, 9, y), fill=(100, 104, 112))
    d.line((1, 10, 11, 10), fill=(30, 32, 36))
    return img


def meter_bitmap(size, colour_at):
    img = Image.new("RGB", size, METER_DARK)
    led_column(ImageDraw.Draw(img), 0, 0, size[0], size[1], colour_at, dim=False)
    return img


def glare():
    """Grey mask: how far each pixel of a display's top-left corner is lifted
    toward white (the editor reads the red component)."""
    img = Image.new("RGB", (44, 18), (0, 0, 0))
    for y in range(18):
        for x in range(44):
            r = ((x / 42.0) ** 2 + (y / 16.0) ** 2) ** 0.5
            m = int(round(88 * max(0.0, 1.0 - r) ** 1.6))
            img.putpixel((x, y), (m, m, m))
    return img


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources")
    os.makedirs(out_dir, exist_ok=True)
    images = {
        "IDB_BACKGROUND": background(),
        "IDB_OUTPUT_METER_LIT": meter_bitmap((15, 289), out_colour),
        "IDB_GR_METER_LIT": meter_bitmap((13, 257), gr_colour),
        "IDB_HANDLE_RED": handle((228, 40, 36)),
        "IDB_HANDLE_BLUE": handle((48, 118, 236)),
        "IDB_HANDLE_GREEN": handle((36, 186, 72)),
        "IDB_ZOOM_HANDLE": zoom_handle(),
        "IDB_LOOKAHEAD_LIT": button_face((44, 21), BUTTON_TEXT["LookAhead"], True),
        "IDB_NORMALIZE_LIT": button_face((44, 21), BUTTON_TEXT["Normalize"], True),
        "IDB_DITHER_LIT": button_face((44, 21), BUTTON_TEXT["Dither"], True),
        "IDB_BYPASS_LIT": button_face((44, 21), BUTTON_TEXT["Bypass"], True, red=True),
        "IDB_ON_LIT": on_switch(True),
        "IDB_GLARE": glare(),
    }
    for name, img in images.items():
        path = os.path.join(out_dir, "bitmap_%d.bmp" % IDS[name])
        img.save(path, "BMP")
    print("wrote %d bitmaps to %s" % (len(images), out_dir))


if __name__ == "__main__":
    main()
