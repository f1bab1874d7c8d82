/*
 * Draws the faders and buttons straight into the editor window and turns pointer positions into
 * values. Pointer input reaches setValue, which clamps the value and redraws only on a change;
 * drawing then computes pos, and the next hit test uses that pos. Old pixels are removed by
 * copying from the background surface, which has the same coordinates as the window. The widgets
 * keep pointers and handles they do not free here, so the layouts, bitmaps and background must
 * outlive them.
 */
#include "editor/widgets_win32.h"

#include "editor/widget_math.h"

namespace {
constexpr COLORREF kBandOffText = RGB(115, 131, 151);
// Rows of a handle above its position: top = track y + pos - above.
constexpr std::int32_t kFaderHandleAbove = 16;
// With 16 rows above, a value handle covers pos - 16 to pos + 17; a zoom handle, with 11 of its 21
// rows above, covers pos - 11 to pos + 9.
constexpr std::int32_t kFaderHandleHeight = 34;
constexpr std::int32_t kZoomHandleAbove = 11;
constexpr std::int32_t kZoomHandleHeight = 21;

// Draws a handle bitmap at (x, top) and restores the rest of its track strip
// around it: the handle's own rectangle is clipped out of the restore, so the
// handle is never erased and redrawn (no flicker).
void drawHandleOverTrack(HWND window, HDC background, HBITMAP bitmap, std::int32_t x, std::int32_t width,
                         std::int32_t top, std::int32_t handleHeight, std::int32_t stripTop, std::int32_t stripHeight) {
  HDC dc = GetDC(window);
  if (!dc) return;
  DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, x, top, width, handleHeight, DST_BITMAP);
  // Must come after the handle is drawn, since it bars further drawing in that rectangle, and
  // before the background copy, which would otherwise cover the handle.
  ExcludeClipRect(dc, x, top, x + width, top + handleHeight);
  BitBlt(dc, x, stripTop, width, stripHeight, background, x, stripTop, SRCCOPY);
  SelectClipRgn(dc, nullptr);
  ReleaseDC(window, dc);
}
}  // namespace

// The geometry function sets the hit zones that tell the two fader kinds apart. The value starts
// at the minimum, so a first setValue with the minimum changes and draws nothing.
Fader::Fader(HWND w, HBITMAP handle, HDC bg, const WidgetLayout& l, Geometry geometry)
    : layout(&l),
      window(w),
      background(bg),
      handleBitmap(handle),
      min(l.min),
      max(l.max),
      value(l.min),
      geometry_(geometry) {}

void Fader::setValue(float v) {
  const float clamped = clampToRange(v, min, max);
  // Clamping has already turned NaN into min; a NaN stored here would never compare equal and
  // would force a redraw on every call.
  if (clamped == value) return;
  value = clamped;
  draw();
}

bool Fader::hitHandle(std::int32_t px, std::int32_t py) {
  const TrackGeometry g = track();
  if (!handleHit(g, pos, px, py)) return false;
  // The handle jumps so that its position meets the pointer, even if it was pressed near its edge.
  // The press counts as a hit even when the value stays the same.
  setValue(valueAtPointer(g, py));
  return true;
}

// The x position is ignored, so a drag goes on when the pointer leaves the track sideways; beyond
// the ends the value stops at min or max.
void Fader::dragTo(std::int32_t, std::int32_t py) { setValue(valueAtPointer(track(), py)); }

bool Fader::stepToward(std::int32_t px, std::int32_t py, float step) {
  const TrackGeometry g = track();
  if (!stepZoneHit(g, pos, px, py)) return false;
  // A step that goes past the range is cut back by setValue.
  setValue(stepTowardTarget(value, valueAtPointer(g, py), step));
  return true;
}

void Fader::drawHandle(std::int32_t above, std::int32_t height) {
  const TrackGeometry g = track();
  pos = handlePosition(value, min, max, g.length);
  const std::int32_t trackPixels = static_cast<std::int32_t>(g.length);
  if (pos < 0 || pos > trackPixels) return;
  // The restored strip starts as far above the track as the handle can reach and is longer than
  // the track by one handle height. For a length of 101 it spans rows -16 to 118, while a handle
  // at the last position, 100, ends at row 117.
  drawHandleOverTrack(window, background, handleBitmap, g.x, g.width, g.y + pos - above, height, g.y - above,
                      trackPixels + height);
}

// Each fader draws itself once it is complete, which a base constructor
// cannot do through the virtual draw.
ValueFader::ValueFader(HWND w, HBITMAP handle, HDC bg, const WidgetLayout& l, HFONT* f)
    : Fader(w, handle, bg, l, valueFaderGeometry), font(f) {
  draw();
}

bool ValueFader::hitValueBox(std::int32_t px, std::int32_t py) const {
  // A hidden box takes no hits, even though its place in the layout is known.
  return boxShown != 0 && valueBoxHit(layout->boxX, layout->boxY, px, py);
}

void ValueFader::setOff(std::int32_t flag) {
  if (flag == off) return;
  off = flag;
  draw();
}

void ValueFader::showValueBox(std::int32_t flag) {
  if (flag == boxShown) return;
  boxShown = flag;
  draw();
}

void ValueFader::draw() {
  if (!IsWindow(window)) return;
  drawHandle(kFaderHandleAbove, kFaderHandleHeight);
  if (boxShown == 0) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  const std::int32_t boxX = layout->boxX;
  const std::int32_t boxY = layout->boxY;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  // The font is held as a pointer to the handle, so the current handle is read at each draw.
  HGDIOBJ oldFont = SelectObject(dc, *font);
  // The text is drawn with a transparent background, so the old characters must be covered first
  // or they would show through.
  BitBlt(dc, boxX, boxY, kValueBoxWidth, kValueBoxHeight, background, boxX, boxY, SRCCOPY);
  const BoxText text = valueBoxText(layout->type, value, off != 0);
  if (text.hasText) {
    if (text.offLook) SetTextColor(dc, kBandOffText);
    RECT r{boxX + text.leftInset, boxY + 1, boxX + kValueBoxInnerRight, boxY + kValueBoxInnerBottom};
    DrawTextA(dc, text.text, -1, &r, DT_CENTER);
  }
  SelectObject(dc, oldFont);
  ReleaseDC(window, dc);
}

ZoomFader::ZoomFader(HWND w, HBITMAP handle, HDC bg, const WidgetLayout& l)
    : Fader(w, handle, bg, l, zoomFaderGeometry) {
  draw();
}

// The present value is brought into the new range: 8 with a new maximum of 5 becomes 5, and the
// handle is redrawn.
void ZoomFader::setRange(float newMin, float newMax) {
  min = newMin;
  max = newMax;
  setValue(value);
}

void ZoomFader::draw() {
  if (!IsWindow(window)) return;
  drawHandle(kZoomHandleAbove, kZoomHandleHeight);
}

ToggleButton::ToggleButton(HWND w, HBITMAP lit, HDC bg, const WidgetLayout& l)
    : window(w), background(bg), litBitmap(lit), x(l.x), y(l.y), width(l.width), height(l.height), layout(&l) {
  draw();
}

// Redraws even when the state is unchanged, unlike the faders.
void ToggleButton::setState(std::int32_t s) {
  state = s;
  draw();
}

bool ToggleButton::hitTest(std::int32_t px, std::int32_t py) const { return buttonHit(*layout, px, py); }

void ToggleButton::draw() {
  if (!IsWindow(window)) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  if (state != 0) {
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(litBitmap), 0, x, y, width, height, DST_BITMAP);
  } else {
    // The unlit look is part of the background picture, so no second bitmap is needed.
    BitBlt(dc, x, y, width, height, background, x, y, SRCCOPY);
  }
  ReleaseDC(window, dc);
}

// Repaints from the stored values without changing them; a slot's empty pointers are skipped.
void drawWidgets(EditorState& st) {
  for (WidgetSlot& slot : st.widgets) {
    if (slot.fader) slot.fader->draw();
    if (slot.zoom) slot.zoom->draw();
    if (slot.button) slot.button->draw();
  }
}
