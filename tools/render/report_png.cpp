/*
 * Paints a run's peak levels and gain reduction into a pixel buffer in memory and writes it as a
 * PNG with libpng. writeReportPng sets up a Canvas, draws two panels on it and saves last, so no
 * file is opened before the picture is complete. Panel turns decibels into pixel rows for both the
 * grid and the curves. Across the width, the grid goes by seconds and the curves by index, so the
 * two agree only if each series covers the same time as the input peaks.
 */
#include "tools/render/report_png.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "tools/render/font5x7.h"

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kBackground{24, 27, 33};
constexpr Rgb kPanel{33, 37, 45};
constexpr Rgb kGrid{58, 64, 76};
constexpr Rgb kText{214, 220, 228};
constexpr Rgb kDim{140, 148, 160};
constexpr Rgb kInput{120, 128, 140};
constexpr Rgb kOutput{80, 170, 255};
constexpr Rgb kSeriesColours[4] = {{235, 96, 96}, {110, 210, 120}, {90, 150, 255}, {255, 170, 60}};
constexpr const char* kSeriesNames[4] = {"HIGH", "MID", "LOW", "LIMITER"};

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {
    fill(0, 0, width, height, kBackground);
  }
  // Pixels outside the picture are dropped. fill, line and text all draw through here, so they may
  // run over the edges.
  void set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
  }
  void fill(int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) set(x, y, c);
  }
  // Bresenham's line with both ends included; err tracks in whole numbers how far the pixels stray
  // from the true line. From (0,0) to (3,1) it sets (0,0), (1,0), (2,1) and (3,1).
  void line(int x0, int y0, int x1, int y1, Rgb c) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      set(x0, y0, c);
      if (x0 == x1 && y0 == y1) return;
      const int e2 = 2 * err;
      if (e2 >= dy) { err += dy; x0 += sx; }
      if (e2 <= dx) { err += dx; y0 += sy; }
    }
  }
  // Text in the 5 x 7 font, `scale` pixels a font pixel; answers its width.
  int text(int x, int y, const std::string& s, Rgb c, int scale = 1) {
    int cx = x;
    for (char ch : s) {
      if (const Glyph* g = findGlyph(ch)) {
        // A row's lowest five bits are its pixels, with 0x10 the leftmost.
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if (g->rows[row] & (0x10 >> col)) fill(cx + col * scale, y + row * scale, scale, scale, c);
      }
      // Five columns and one of space. A character without a glyph still takes its cell, which
      // keeps textWidth in step with this method.
      cx += 6 * scale;
    }
    return cx - x;
  }
  static int textWidth(const std::string& s, int scale = 1) { return static_cast<int>(s.size()) * 6 * scale; }

  std::string save(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "cannot write '" + path + "'";
    // Closes the file on every return below, after libpng's structures are gone.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      return "out of memory writing the report";
    }
    // libpng reports errors by jumping back here, which skips destructors. Keep objects that need
    // one out of the code below, and leave png and info unchanged after this point so their values
    // still hold.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      return "cannot write '" + path + "'";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y) {
      png_write_row(png, reinterpret_cast<png_const_bytep>(&pixels_[static_cast<std::size_t>(y) * width_]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
  }

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};
// save passes rows of Rgb to libpng as plain bytes, three to a pixel, so padding would garble the
// picture.
static_assert(sizeof(Rgb) == 3);

struct Panel {
  int x, y, w, h;
  float topDb, bottomDb;
  int yOf(float db) const {
    // Silence at minus infinity, like any value that is not finite, goes to the bottom row.
    const float clamped = std::clamp(std::isfinite(db) ? db : bottomDb, bottomDb, topDb);
    // h - 1 keeps the lowest value inside the panel. In a 300-row panel from 0 to -60 dB at y 90,
    // -30 gives 149.5, rounded to 150, so row 240.
    return y + static_cast<int>(std::lround((topDb - clamped) / (topDb - bottomDb) * (h - 1)));
  }
};

void drawPanel(Canvas& c, const Panel& p, const char* title, float stepDb, double seconds) {
  c.fill(p.x, p.y, p.w, p.h, kPanel);
  // The margin keeps the bottom line despite rounding in the repeated subtraction.
  for (float db = p.topDb; db >= p.bottomDb - 1e-3f; db -= stepDb) {
    const int y = p.yOf(db);
    c.line(p.x, y, p.x + p.w - 1, y, kGrid);
    char label[16];
    std::snprintf(label, sizeof label, "%g", static_cast<double>(db));
    c.text(p.x - 6 - Canvas::textWidth(label), y - 3, label, kDim);
  }
  // A time grid at a round step that gives at most about ten lines.
  const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600};
  double step = steps[0];
  // For 45 s, a step of 2 gives 22.5 parts and 5 gives 9, so 5 is taken.
  for (double s : steps) {
    step = s;
    if (seconds / s <= 10) break;
  }
  // A run of no length gets no time grid, which also avoids dividing by zero.
  for (double t = 0; t <= seconds + 1e-9 && seconds > 0; t += step) {
    const int x = p.x + static_cast<int>(t / seconds * (p.w - 1));
    c.line(x, p.y, x, p.y + p.h - 1, kGrid);
    char label[16];
    std::snprintf(label, sizeof label, "%gS", t);
    c.text(x - Canvas::textWidth(label) / 2, p.y + p.h + 5, label, kDim);
  }
  c.text(p.x, p.y - 12, title, kText);
}

void drawSeries(Canvas& c, const Panel& p, const std::vector<float>& values, Rgb colour) {
  if (values.empty()) return;
  int lastX = -1, lastY = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Spreads the points from the left edge to the right one: in a panel 1090 wide, the sixth of
    // 11 points lies at 5 * 1089 / 10 = 544. A single point is handled apart, as the divisor would
    // be zero.
    const int x = p.x + (values.size() == 1 ? 0 : static_cast<int>(i * (p.w - 1) / (values.size() - 1)));
    const int y = p.yOf(values[i]);
    // A negative lastX means there is no earlier point to join to.
    if (lastX >= 0) c.line(lastX, lastY, x, y, colour);
    lastX = x;
    lastY = y;
  }
}

}  // namespace

std::string writeReportPng(const std::string& path, const ReportSeries& series, const ReportText& text) {
  constexpr int kWidth = 1200, kHeight = 760;
  Canvas c(kWidth, kHeight);
  const double seconds = series.secondsPerPoint * static_cast<double>(series.inputPeakDb.size());

  c.text(40, 18, text.title, kText, 2);
  c.text(40, 40, text.subtitle, kDim);

  const Panel levels{70, 90, kWidth - 110, 300, 0.0f, -60.0f};
  drawPanel(c, levels, "PEAK LEVEL (DBFS)", 6.0f, seconds);
  drawSeries(c, levels, series.inputPeakDb, kInput);
  drawSeries(c, levels, series.outputPeakDb, kOutput);
  int lx = levels.x + levels.w - 220;
  c.fill(lx, levels.y - 12, 10, 7, kInput);
  // text answers the width it drew, so the next key follows the word without a fixed position.
  lx += 14 + c.text(lx + 14, levels.y - 12, "INPUT", kText);
  c.fill(lx + 12, levels.y - 12, 10, 7, kOutput);
  c.text(lx + 26, levels.y - 12, "OUTPUT", kText);

  // Starting at -3 gives the panel some height even when nothing was reduced.
  float deepest = -3.0f;
  for (const auto& s : series.reductionDb)
    for (float v : s)
      if (std::isfinite(v)) deepest = std::min(deepest, v);
  // Rounds outwards to a multiple of 3: a deepest value of -7.5 gives -9. The scale stops at -48,
  // and anything deeper is drawn along the bottom edge.
  const float bottom = -3.0f * std::ceil(std::min(-deepest, 48.0f) / 3.0f);
  const Panel reduction{70, 440, kWidth - 110, 270, 0.0f, bottom};
  drawPanel(c, reduction, "GAIN REDUCTION (DB)", bottom < -24.0f ? 6.0f : 3.0f, seconds);
  lx = reduction.x + reduction.w - 330;
  // Later curves cover earlier ones, so the limiter ends up on top.
  for (int s = 0; s < 4; ++s) {
    drawSeries(c, reduction, series.reductionDb[s], kSeriesColours[s]);
    c.fill(lx, reduction.y - 12, 10, 7, kSeriesColours[s]);
    lx += 22 + c.text(lx + 14, reduction.y - 12, kSeriesNames[s], kText);
  }
  return c.save(path);
}
