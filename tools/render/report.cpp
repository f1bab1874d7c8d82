/*
 * Draws three stacked time charts, for loudness, peaks and gain reduction, and writes them as a
 * PNG, SVG or PDF. writeReport picks a cairo surface by the extension and passes it to draw, which
 * turns the track lengths into start times and gives each chart a Panel. The helpers use that
 * Panel to turn values and seconds into coordinates, so frame, curves and level lines agree.
 * Painting runs from back to front: frames, track borders, curves, level lines, legends. They
 * share one cairo context, so a colour, dash or clip set in one helper stays for the next unless
 * undone.
 */
#include "tools/render/report.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "tools/render/audio_format.h"

namespace {

// The layout is in surface units, which are pixels in a PNG and points in an SVG or PDF.
constexpr double kWidth = 1400;
constexpr double kHeight = 940;
constexpr double kLeft = 78;
constexpr double kRight = 24;
constexpr const char* kFont = "Liberation Sans";

struct Colour {
  double r, g, b;
};
constexpr Colour kInk{0.13, 0.14, 0.16};
constexpr Colour kMuted{0.45, 0.47, 0.52};
constexpr Colour kGrid{0.88, 0.89, 0.91};
constexpr Colour kInput{0.55, 0.62, 0.72};
constexpr Colour kOutput{0.90, 0.42, 0.10};
constexpr Colour kTarget{0.80, 0.10, 0.25};
// Indexed like ReportTrack::reductionDb, so colours, names and series must keep the same order.
constexpr Colour kBands[4] = {{0.20, 0.55, 0.85}, {0.25, 0.65, 0.35}, {0.60, 0.35, 0.75}, {0.85, 0.20, 0.20}};
constexpr const char* kBandNames[4] = {"High", "Mid", "Low", "Limiter"};

void setColour(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// y is the baseline. alignRight is the share of the text's advance by which it moves left: 0
// starts it at x, 0.5 centres it and 1 ends it at x. The font and colour stay set afterwards, and
// legend relies on the font.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, bool bold = false, Colour c = kInk,
          double alignRight = 0) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  setColour(cr, c);
  cairo_move_to(cr, x - alignRight * e.x_advance, y);
  cairo_show_text(cr, s.c_str());
}

// f must take exactly one double. Text beyond 31 characters is cut off.
std::string format(const char* f, double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, f, v);
  return buffer;
}

// One chart: a value range drawn into a box, time across.
struct Panel {
  double top, height;
  double lo, hi;  // values at the bottom and the top
  double seconds;
  // Values outside the range land on the nearer edge. With lo -36 and hi 0, -18 falls halfway down
  // the box. hi must be above lo, or this divides by zero.
  double y(double v) const { return top + height * (hi - std::clamp(v, lo, hi)) / (hi - lo); }
  // seconds must be above zero. The chart is 1298 units wide, so half the time lies at 78 + 649 =
  // 727.
  double x(double t) const { return kLeft + (kWidth - kLeft - kRight) * t / seconds; }
};

void drawFrame(cairo_t* cr, const Panel& p, const std::string& title, double step, const char* unit) {
  cairo_set_line_width(cr, 1.0);
  // Starts at the first multiple of step at or above lo, so labels are round even when an edge is
  // not: -30 to 3 in steps of 6 gives -30, -24 and so on to 0. The small margin keeps a top line
  // that adding up fractions might push past hi.
  for (double v = std::ceil(p.lo / step) * step; v <= p.hi + 1e-9; v += step) {
    setColour(cr, kGrid);
    // The half unit centres a one-unit line on a pixel row, so that a PNG shows it sharp and not
    // smeared over two rows.
    cairo_move_to(cr, kLeft, std::round(p.y(v)) + 0.5);
    cairo_line_to(cr, kWidth - kRight, std::round(p.y(v)) + 0.5);
    cairo_stroke(cr);
    text(cr, kLeft - 8, p.y(v) + 4, format("%.0f", v), 11, false, kMuted, 1.0);
  }
  text(cr, kLeft, p.top - 8, title, 14, true);
  text(cr, kLeft - 8, p.top - 8, unit, 11, false, kMuted, 1.0);
  setColour(cr, kMuted);
  cairo_rectangle(cr, kLeft + 0.5, p.top + 0.5, kWidth - kLeft - kRight - 1, p.height - 1);
  cairo_stroke(cr);
}

// A series drawn from `start` seconds on; points that are not finite (silence)
// break the line.
void drawSeries(cairo_t* cr, const Panel& p, double start, const std::vector<float>& values, Colour c, double width,
                double alpha = 1.0) {
  // The clip keeps thick strokes inside the box. Without the matching restore it would also cut
  // off everything drawn later.
  cairo_save(cr);
  cairo_rectangle(cr, kLeft, p.top, kWidth - kLeft - kRight, p.height);
  cairo_clip(cr);
  setColour(cr, c, alpha);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  bool drawing = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // A point stands for a whole interval and is placed at its middle: the first lies 0.05 s after
    // start.
    const double x = p.x(start + (static_cast<double>(i) + 0.5) * kSecondsPerPoint);
    // Values up to 40 below the floor are still drawn, on the floor itself. With a floor of -36,
    // -50 runs along the bottom edge while -80 breaks the line.
    if (!std::isfinite(v) || v < p.lo - 40) {
      drawing = false;
      continue;
    }
    if (drawing) {
      cairo_line_to(cr, x, p.y(v));
    } else {
      // Moving begins a new stretch of the same path, so gaps stay open although one stroke at the
      // end draws all stretches.
      cairo_move_to(cr, x, p.y(v));
      drawing = true;
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void drawLevelLine(cairo_t* cr, const Panel& p, double v, const std::string& label) {
  const double dashes[] = {8, 5};
  setColour(cr, kTarget);
  cairo_set_line_width(cr, 1.5);
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_move_to(cr, kLeft, p.y(v));
  cairo_line_to(cr, kWidth - kRight, p.y(v));
  cairo_stroke(cr);
  // Back to solid lines, since the dash pattern would otherwise carry over to later strokes.
  cairo_set_dash(cr, nullptr, 0, 0);
  text(cr, kWidth - kRight - 6, p.y(v) - 5, label, 12, true, kTarget, 1.0);
}

void legend(cairo_t* cr, double x, double y, const std::vector<std::pair<std::string, Colour>>& items) {
  for (const auto& [name, c] : items) {
    setColour(cr, c);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, x, y - 4);
    cairo_line_to(cr, x + 22, y - 4);
    cairo_stroke(cr);
    text(cr, x + 28, y, name, 12, false, kInk);
    // Measures in the font that text has just set, so the next entry starts 22 units after this
    // name.
    cairo_text_extents_t e;
    cairo_text_extents(cr, name.c_str(), &e);
    x += 28 + e.x_advance + 22;
  }
}

void drawTimeAxis(cairo_t* cr, const Panel& p, double seconds) {
  const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200};
  double step = steps[0];
  // Takes the first step that cuts the time into at most 14 parts: 240 s gives 16 parts at 15 s
  // but 8 at 30 s, so 30 wins. If none fits, the largest step stays.
  for (double s : steps) {
    step = s;
    if (seconds / s <= 14) break;
  }
  for (double t = 0; t <= seconds + 1e-9; t += step) {
    const int whole = static_cast<int>(std::lround(t));
    char label[16];
    // Minutes are not carried into hours: 3600 s reads 60:00.
    std::snprintf(label, sizeof label, "%d:%02d", whole / 60, whole % 60);
    text(cr, p.x(t), p.top + p.height + 16, label, 11, false, kMuted, 0.5);
  }
}

void draw(cairo_t* cr, const ReportData& data) {
  setColour(cr, {1, 1, 1});
  cairo_paint(cr);

  double total = 0;
  std::vector<double> starts;
  for (const ReportTrack& t : data.tracks) {
    starts.push_back(total);
    // The longer of the two series sets a track's length, so neither curve runs into the next
    // track.
    total +=
        static_cast<double>(std::max(t.output.shortTermLufs.size(), t.input.shortTermLufs.size())) * kSecondsPerPoint;
  }
  // With no tracks or no points, one point's length keeps Panel::x from dividing by zero.
  total = std::max(total, kSecondsPerPoint);

  text(cr, 24, 38, data.title, 24, true);
  double y = 62;
  for (const std::string& line : data.header) {
    text(cr, 24, y, line, 14, false, line == data.header.back() ? kInk : kMuted);
    y += 20;
  }

  const double top = 150;
  const double gap = 52;
  // Space for three equal charts after the heading, the bottom margin for time labels and two
  // gaps: (940 - 150 - 40 - 104) / 3, about 215.
  const double h = (kHeight - top - 40 - 2 * gap) / 3;
  Panel loudness{top, h, -36, 0, total};
  Panel peaks{top + h + gap, h, -30, 3, total};
  float deepest = 0;
  for (const ReportTrack& t : data.tracks) {
    for (const auto& series : t.reductionDb) {
      for (float v : series) deepest = std::min(deepest, v);
    }
  }
  // Rounds the deepest reduction outwards to a multiple of 3, and to at least 6 dB so the range is
  // never empty: -7.2 gives a floor of -9.
  const double reductionFloor = -std::max(6.0, std::ceil(-deepest / 3.0) * 3.0);
  Panel reduction{top + 2 * (h + gap), h, reductionFloor, 0, total};

  drawFrame(cr, loudness, "Short-term loudness, 3 s window", 6, "LUFS");
  drawFrame(cr, peaks, "Peak level per 100 ms", 6, "dB");
  drawFrame(cr, reduction, "Largest gain reduction per 100 ms", reductionFloor <= -18 ? 6 : 3, "dB");

  // Tracks of an album, laid end to end, with their names.
  for (std::size_t i = 0; i < data.tracks.size(); ++i) {
    const double x = loudness.x(starts[i]);
    if (i > 0) {
      setColour(cr, kMuted, 0.6);
      cairo_set_line_width(cr, 1);
      for (const Panel* p : {&loudness, &peaks, &reduction}) {
        cairo_move_to(cr, std::round(x) + 0.5, p->top);
        cairo_line_to(cr, std::round(x) + 0.5, p->top + p->height);
      }
      cairo_stroke(cr);
    }
    if (data.tracks.size() > 1) {
      std::string name = data.tracks[i].name;
      // The name may reach to the next track's start, or to the chart's right edge for the last
      // one, less a small margin.
      const double room = (i + 1 < data.tracks.size() ? loudness.x(starts[i + 1]) : kWidth - kRight) - x - 8;
      while (name.size() > 3) {
        // The width has to be measured in the face and size that text uses below.
        cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        cairo_text_extents_t e;
        cairo_text_extents(cr, name.c_str(), &e);
        if (e.x_advance <= room) break;
        // Four characters go and three dots come, so each pass is one shorter: "Overture" becomes
        // "Over...", then "Ove...". At three characters the loop ends, whatever the room.
        name = name.substr(0, name.size() - 4) + "...";
      }
      text(cr, x + 5, loudness.top + 14, name, 11, false, kMuted);
    }
  }

  for (std::size_t i = 0; i < data.tracks.size(); ++i) {
    const ReportTrack& t = data.tracks[i];
    // Input goes first so that the output curve lies on top where they meet.
    drawSeries(cr, loudness, starts[i], t.input.shortTermLufs, kInput, 2.0);
    drawSeries(cr, loudness, starts[i], t.output.shortTermLufs, kOutput, 2.4);
    drawSeries(cr, peaks, starts[i], t.input.peakDb, kInput, 1.2);
    drawSeries(cr, peaks, starts[i], t.output.truePeakDb, kOutput, 1.4);
    for (int d = 0; d < 4; ++d)
      drawSeries(cr, reduction, starts[i], t.reductionDb[d], kBands[d], d == 3 ? 1.8 : 1.4, 0.9);
  }
  if (data.targetLufs) drawLevelLine(cr, loudness, *data.targetLufs, format("target %.1f LUFS", *data.targetLufs));
  if (data.ceilingDbtp) drawLevelLine(cr, peaks, *data.ceilingDbtp, format("ceiling %.1f dBTP", *data.ceilingDbtp));

  legend(cr, kWidth - 430, loudness.top - 8, {{"input", kInput}, {"output", kOutput}});
  legend(cr, kWidth - 560, peaks.top - 8, {{"input sample peak", kInput}, {"output true peak", kOutput}});
  legend(
      cr, kWidth - 470, reduction.top - 8,
      {{kBandNames[0], kBands[0]}, {kBandNames[1], kBands[1]}, {kBandNames[2], kBands[2]}, {kBandNames[3], kBands[3]}});
  drawTimeAxis(cr, reduction, total);
}

}  // namespace

std::string writeReport(const std::string& path, const ReportData& data) {
  const std::string ext = lowerExtension(path);
  cairo_surface_t* surface = nullptr;
  if (ext == "png") {
    // This surface lives in memory and reaches the path only through the PNG call below; the SVG
    // and PDF surfaces are tied to the path from the start.
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(kHeight));
  } else if (ext == "svg") {
    surface = cairo_svg_surface_create(path.c_str(), kWidth, kHeight);
  } else if (ext == "pdf") {
    surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
  } else {
    return "the report '" + path + "' must end in .png, .svg or .pdf";
  }
  cairo_t* cr = cairo_create(surface);
  draw(cr, data);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  // Must come before the finish, after which the surface's pixels can no longer be used.
  if (ext == "png") status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_finish(surface);
  // Finishing writes out the rest of an SVG or PDF, so a failed write shows only now. An earlier
  // PNG error is kept.
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // The picture is the last thing a run draws: give back the font caches,
  // which would otherwise live, unreferenced, until the process ends.
  cairo_debug_reset_static_data();
  // Comes after cairo's reset, because cairo's font caches may still hold fontconfig objects. No
  // cairo object may be in use at this point.
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS)
    return "cannot write the report '" + path + "': " + cairo_status_to_string(status);
  return {};
}
