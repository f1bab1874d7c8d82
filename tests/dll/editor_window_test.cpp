// The editor of the real DLL in a real window (Wine and Xvfb): what reaches
// the screen, the open/close cycle across instances, and the display settings
// in the registry. Expected pictures are built from the DLL's own bitmaps and
// from text that GDI renders in the same process, never from fixed pixels.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/layout.h"
#include "tests/dll/dll_fixture.h"
#include "tests/dll/gui_support.h"

namespace orvalis::dlltest {
namespace {

constexpr int kWidth = 654;
constexpr int kHeight = 431;

HWND editorChild(HWND parent) { return FindWindowExA(parent, nullptr, "Orvalis", nullptr); }

Picture capture(HWND window) {
  HDC dc = GetDC(window);
  Picture p = readDc(dc, 0, 0, kWidth, kHeight);
  ReleaseDC(window, dc);
  return p;
}

HMODULE pluginModule() { return GetModuleHandleA("Orvalis.dll"); }

// Differences between a region of the capture and a picture placed there.
int mismatches(const Picture& shot, int x, int y, const Picture& expected, int sx = 0, int sy = 0, int w = -1,
               int h = -1) {
  if (w < 0) w = expected.width;
  if (h < 0) h = expected.height;
  int count = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (shot.at(x + i, y + j) != expected.at(sx + i, sy + j)) ++count;
  return count;
}

// The value box as the editor should draw it: the background's box with the
// text drawn by GDI here, in the font the editor asks for.
Picture expectedValueBox(const Picture& background, int boxX, int boxY, const char* text, int leftInset,
                         COLORREF colour) {
  return expectedTextBox(background, boxX, boxY, kValueBoxWidth, kValueBoxHeight, text, RECT{leftInset, 1, 41, 14},
                         colour);
}

void saveBmp(const Picture& p, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  const int row = (p.width * 3 + 3) & ~3;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(row * p.height);
  std::uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(p.width));
  put32(22, static_cast<std::uint32_t>(p.height));
  header[26] = 1;
  header[28] = 24;
  put32(34, dataSize);
  std::fwrite(header, 1, sizeof header, f);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(row), 0);
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.at(x, y);
      line[3 * x] = GetBValue(c);
      line[3 * x + 1] = GetGValue(c);
      line[3 * x + 2] = GetRValue(c);
    }
    std::fwrite(line.data(), 1, line.size(), f);
  }
  std::fclose(f);
}

const WidgetLayout& widget(WidgetId id) { return kWidgets[static_cast<std::size_t>(id)]; }

int faderPos(const WidgetLayout& w, float value) {
  return static_cast<int>((value - w.min) / (w.max - w.min) * (w.length - 1.0f));
}

// Opens the editor of an instance in a frame of its own and closes both at the end.
struct OpenEditor {
  OpenEditor(const host::Instance& instance, int x, int y) : fx(instance), frame(makeFrame(x, y)) {
    answer = fx.dispatch(effEditOpen, 0, 0, frame);
    child = editorChild(frame);
    pump(100);
  }
  ~OpenEditor() {
    fx.dispatch(effEditClose);
    DestroyWindow(frame);
    pump(20);
  }
  void idle() {
    fx.dispatch(effEditIdle);
    pump(60);
  }
  const host::Instance& fx;
  HWND frame;
  HWND child = nullptr;
  VstIntPtr answer = 0;
};

class EditorWindowTest : public DllTest {
 protected:
  void SetUp() override {
    DllTest::SetUp();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns");
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns"); }
};

TEST_F(EditorWindowTest, GetRectAnswersTheSizeBeforeOpen) {
  ERect* rect = nullptr;
  EXPECT_EQ(fx.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, kHeight);
  EXPECT_EQ(rect->right, kWidth);
}

TEST_F(EditorWindowTest, OpenWithoutAParentFails) { EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, nullptr), 0); }

// Faders where their values put them, value-box texts, buttons lit only after
// idle, the glare in the displays' corners.
TEST_F(EditorWindowTest, WidgetsShowTheParametersAfterIdle) {
  fx.setParameter(kThrH, 42.0f);
  fx.setParameter(kRatioM, 0.5f);
  fx.setParameter(kMixL, 30.0f);
  fx.setParameter(kThrLimiter, 48.0f);
  fx.setParameter(kOutput, 12000.0f);
  fx.setParameter(kLowOn, 0.0f);
  fx.setParameter(kThrL, 12.0f);
  fx.setParameter(kBypass, 1.0f);
  fx.setParameter(kDither, 0.0f);

  OpenEditor ed(fx, 0, 0);
  ASSERT_EQ(ed.answer, 1);
  ASSERT_NE(ed.child, nullptr);
  const Picture background = resourceBitmap(IDB_BACKGROUND);

  // Before the first idle the buttons show the unlit background.
  Picture shot = capture(ed.child);
  const WidgetLayout& bypass = widget(kWidgetBypass);
  EXPECT_EQ(mismatches(shot, bypass.x, bypass.y, background, bypass.x, bypass.y, bypass.width, bypass.height), 0);

  ed.idle();
  shot = capture(ed.child);
  saveBmp(shot, "editor_after_idle.bmp");

  const Picture bypassLit = resourceBitmap(IDB_BYPASS_LIT);
  EXPECT_EQ(mismatches(shot, bypass.x, bypass.y, bypassLit), 0) << "Bypass is on";
  const WidgetLayout& dither = widget(kWidgetDither);
  EXPECT_EQ(mismatches(shot, dither.x, dither.y, background, dither.x, dither.y, dither.width, dither.height), 0)
      << "Dither is off";
  const Picture onLit = resourceBitmap(IDB_ON_LIT);
  const WidgetLayout& highOn = widget(kWidgetHighOn);
  const WidgetLayout& lowOn = widget(kWidgetLowOn);
  EXPECT_EQ(mismatches(shot, highOn.x, highOn.y, onLit), 0);
  EXPECT_EQ(mismatches(shot, lowOn.x, lowOn.y, background, lowOn.x, lowOn.y, lowOn.width, lowOn.height), 0);

  struct Handle {
    WidgetId id;
    float value;
    int bitmap;
  };
  for (const Handle& h : {Handle{kWidgetThrH, 42.0f, IDB_HANDLE_GREEN}, Handle{kWidgetRatioM, 0.5f, IDB_HANDLE_BLUE},
                          Handle{kWidgetMixL, 30.0f, IDB_HANDLE_BLUE}, Handle{kWidgetThrLimiter, 48.0f, IDB_HANDLE_RED},
                          Handle{kWidgetOutput, 12000.0f, IDB_HANDLE_BLUE}}) {
    const WidgetLayout& w = widget(h.id);
    const int top = w.y + faderPos(w, h.value) - 16;
    EXPECT_EQ(mismatches(shot, w.x, top, resourceBitmap(h.bitmap)), 0) << w.name;
    // The old position at the top of the track is restored from the background.
    if (faderPos(w, h.value) > 34) {
      EXPECT_EQ(mismatches(shot, w.x, w.y - 16, background, w.x, w.y - 16, w.width, 34), 0) << w.name;
    }
  }

  struct Box {
    WidgetId id;
    const char* text;
    int inset;
    COLORREF colour;
  };
  for (const Box& b :
       {Box{kWidgetThrH, "-21.0", 1, RGB(255, 255, 255)}, Box{kWidgetRatioM, "10.5 : 1", 1, RGB(255, 255, 255)},
        Box{kWidgetThrL, "-6.0", 1, RGB(115, 131, 151)}, Box{kWidgetMixL, "OFF", 1, RGB(115, 131, 151)},
        Box{kWidgetThrLimiter, "-24.0", 1, RGB(255, 255, 255)}, Box{kWidgetOutput, "12.00", 2, RGB(255, 255, 255)}}) {
    const WidgetLayout& w = widget(b.id);
    const Picture expected = expectedValueBox(background, w.boxX, w.boxY, b.text, b.inset, b.colour);
    EXPECT_EQ(mismatches(shot, w.boxX, w.boxY, expected), 0) << w.name << " should read " << b.text;
  }

  // Glare: each display's top-left corner is lifted toward white by the mask,
  // High fully; the pixels beyond the glare are the background's.
  const Picture glare = resourceBitmap(IDB_GLARE);
  const PixelRect high = kWaveDisplayAreas[0];
  int wrong = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 42; ++x) {
      const float m = static_cast<float>(GetRValue(glare.at(x, y)));
      const float keep = (255.0f - m) / 255.0f;
      const std::uint32_t c = background.at(high.x + x, high.y + y);
      const COLORREF lifted = RGB(static_cast<int>(GetRValue(c) * keep + m), static_cast<int>(GetGValue(c) * keep + m),
                                  static_cast<int>(GetBValue(c) * keep + m));
      if (shot.at(high.x + x, high.y + y) != lifted) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(GetRValue(glare.at(0, 0)), 0) << "the mask lightens the very corner";
  EXPECT_EQ(mismatches(shot, high.x + 60, high.y + 30, background, high.x + 60, high.y + 30, 40, 40), 0);
}

bool classRegistered() {
  WNDCLASSA wc;
  return GetClassInfoA(pluginModule(), "Orvalis", &wc) != 0;
}

TEST_F(EditorWindowTest, SharedResourcesAreCountedAcrossInstances) {
  host::Instance second(library().create());
  ASSERT_TRUE(second);
  const Picture background = resourceBitmap(IDB_BACKGROUND);
  const PixelRect title = kLabelRegions[4];
  {
    auto* a = new OpenEditor(fx, 0, 0);
    OpenEditor b(second, 0, 500);
    ASSERT_EQ(a->answer, 1);
    ASSERT_EQ(b.answer, 1);
    delete a;  // closes the first editor and its frame
    EXPECT_TRUE(classRegistered()) << "the second editor still uses the class";
    InvalidateRect(b.child, nullptr, FALSE);
    pump(100);
    const Picture shot = capture(b.child);
    EXPECT_EQ(mismatches(shot, title.x, title.y, background, title.x, title.y, title.width, title.height), 0)
        << "the second editor is still drawn from the shared background";
  }
  EXPECT_FALSE(classRegistered()) << "the last close frees the shared resources";

  OpenEditor third(fx, 0, 0);
  EXPECT_EQ(third.answer, 1);
  EXPECT_TRUE(classRegistered());
  const Picture shot = capture(third.child);
  EXPECT_EQ(mismatches(shot, title.x, title.y, background, title.x, title.y, title.width, title.height), 0);
}

// The host may destroy its frame first (WM_DESTROY then closes the editor)
// and send effEditClose later; idle on a closed editor does nothing.
TEST_F(EditorWindowTest, WindowDestroyedFirstThenCloseAndReopen) {
  HWND frame = makeFrame(0, 0);
  ASSERT_EQ(fx.dispatch(effEditOpen, 0, 0, frame), 1);
  pump(50);
  DestroyWindow(frame);
  pump(50);
  fx.setParameter(kBypass, 1.0f);
  fx.dispatch(effEditIdle);
  fx.dispatch(effEditClose);
  fx.dispatch(effEditClose);
  pump(50);

  // The class stayed registered (the last close ran inside WM_DESTROY); a new
  // open must still work and show the pending update at the next idle.
  OpenEditor ed(fx, 0, 0);
  ASSERT_EQ(ed.answer, 1);
  ed.idle();
  const WidgetLayout& bypass = widget(kWidgetBypass);
  EXPECT_EQ(mismatches(capture(ed.child), bypass.x, bypass.y, resourceBitmap(IDB_BYPASS_LIT)), 0);
}

TEST_F(EditorWindowTest, OpenWhileOpenReplacesTheWindow) {
  HWND frame = makeFrame(0, 0);
  ASSERT_EQ(fx.dispatch(effEditOpen, 0, 0, frame), 1);
  HWND first = editorChild(frame);
  ASSERT_EQ(fx.dispatch(effEditOpen, 0, 0, frame), 1);
  pump(200);  // timers of the first window must not reach the effect any more
  HWND second = editorChild(frame);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsWindow(first)) << "closing the only editor took its window with the shared resources";
  fx.dispatch(effEditClose);
  DestroyWindow(frame);
  pump(20);
  EXPECT_FALSE(classRegistered());
}

// Closing the instance with its editor open must stop everything that could
// call into the freed instance.
TEST_F(EditorWindowTest, InstanceClosedWithItsEditorOpen) {
  HWND frame = makeFrame(0, 0);
  ASSERT_EQ(fx.dispatch(effEditOpen, 0, 0, frame), 1);
  pump(50);
  fx.close();
  pump(300);  // several timer periods
  DestroyWindow(frame);
  pump(20);
  EXPECT_FALSE(classRegistered());
}

// The process keeps a list of 128 editor windows; more open editors than
// that must neither write past it nor break the last close. (Hidden frames:
// a hundred overlapping visible windows only make the X server slow.)
TEST_F(EditorWindowTest, MoreEditorsThanTheWindowListHolds) {
  constexpr int kEditors = 130;
  std::vector<host::Instance> instances;
  std::vector<HWND> frames;
  for (int i = 0; i < kEditors; ++i) {
    instances.emplace_back(library().create());
    ASSERT_TRUE(instances.back());
    frames.push_back(makeFrame(0, 0, "frame", false));
    ASSERT_EQ(instances.back().dispatch(effEditOpen, 0, 0, frames.back()), 1) << "editor " << i;
  }
  pump(100);
  for (const host::Instance& instance : instances) instance.dispatch(effEditIdle);
  pump(50);
  for (int i = 0; i < kEditors; ++i) {
    instances[static_cast<std::size_t>(i)].dispatch(effEditClose);
    if (i == kEditors - 2) {
      EXPECT_TRUE(classRegistered());
    }
  }
  // The last close destroyed the listed windows; the two that found no slot
  // live on in their frames, so the class stays until they are gone too.
  for (HWND frame : frames) DestroyWindow(frame);
  pump(20);
  {
    OpenEditor ed(fx, 0, 0);
    EXPECT_EQ(ed.answer, 1);
  }
  EXPECT_FALSE(classRegistered());
}

// --- registry --------------------------------------------------------------

constexpr char kKey[] = "Software\\KelmarPlugIns\\Orvalis";

void writeDword(const char* name, DWORD value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void writeBinary(const char* name, const std::vector<std::uint8_t>& data) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

struct Stored {
  DWORD type = 0, size = 0;
  std::vector<std::uint8_t> data;
  std::int32_t asInt() const {
    std::int32_t v = 0;
    if (data.size() >= 4) v = data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24;
    return v;
  }
};

Stored readValue(const char* name) {
  Stored s;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return s;
  s.data.resize(512);
  s.size = static_cast<DWORD>(s.data.size());
  if (RegQueryValueExA(key, name, nullptr, &s.type, s.data.data(), &s.size) == ERROR_SUCCESS)
    s.data.resize(s.size);
  else
    s = Stored{};
  RegCloseKey(key);
  return s;
}

float zoomWorking(const host::Instance& fx, std::int32_t index) { return fx.getParameter(index) * 20.0f; }

TEST_F(EditorWindowTest, StoredSettingsApplyAtOpenAndCommandsWriteAllSix) {
  writeDword("subWZ", 0);  // zoom 0.5x - 5x: zoom values above 10 come down
  writeDword("subPH", 160);
  writeDword("subDS", 3);
  writeDword("subCO", 2);  // Custom: the stored colours stay
  std::vector<std::uint8_t> colours(144, 0);
  colours[0] = 7;  // red of colour 0
  writeBinary("subCR", colours);
  fx.setParameter(kZoomH, 18.0f);
  fx.setParameter(kZoomMaster, 4.0f);
  {
    OpenEditor ed(fx, 0, 0);
    ASSERT_EQ(ed.answer, 1);
    EXPECT_FLOAT_EQ(zoomWorking(fx, kZoomH), 10.0f);
    EXPECT_FLOAT_EQ(zoomWorking(fx, kZoomMaster), 4.0f);
    SendMessageA(ed.child, WM_COMMAND, IDM_NORMALIZE_005, 0);  // any settings command saves all six
  }
  const Stored an = readValue("subAN"), ph = readValue("subPH"), co = readValue("subCO"), cr = readValue("subCR"),
               wz = readValue("subWZ"), ds = readValue("subDS");
  EXPECT_EQ(an.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(an.size, 4u);
  EXPECT_EQ(an.asInt(), 3) << "-0.05 dBFS is stored as 3";
  EXPECT_EQ(ph.asInt(), 160);
  EXPECT_EQ(co.asInt(), 2);
  EXPECT_EQ(wz.asInt(), 0);
  EXPECT_EQ(ds.asInt(), 3);
  EXPECT_EQ(cr.type, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(cr.size, 144u);
  EXPECT_EQ(cr.data, colours);

  // A new editor reads them back: the zoom range 1x - 16x raises zoom 1 to 2.
  writeDword("subWZ", 2);
  fx.setParameter(kZoomL, 1.0f);
  OpenEditor again(fx, 0, 0);
  EXPECT_FLOAT_EQ(zoomWorking(fx, kZoomL), 2.0f);
}

// The normalizer's ceiling is the editor's setting, read from the registry
// when an editor opens or picked from its menu: with Normalize on, the
// output's peak comes to rest at it.
float normalizedPeak(const host::Instance& instance) {
  instance.setParameter(kNormalize, 1.0f);
  const StereoBuffer out = renderInBlocks(instance, testSignal(44100), {512});
  float peak = 0.0f;
  for (std::size_t i = 0; i < out.frames(); ++i)
    peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
  return peak;
}

TEST_F(EditorWindowTest, TheNormalizeCeilingFromTheRegistryOrTheMenuReachesTheAudio) {
  struct Case {
    DWORD stored;
    UINT command;
    float ceiling;
  };
  const Case cases[] = {
      {0, IDM_NORMALIZE_0, 0.99995f},
      {1, IDM_NORMALIZE_001, 0.9988f},
      {2, IDM_NORMALIZE_009, 0.9895f},
      {3, IDM_NORMALIZE_005, 0.9941f},
  };
  for (const Case& c : cases) {
    writeDword("subAN", c.stored);
    host::Instance stored(library().create());
    {
      OpenEditor ed(stored, 0, 0);
      ASSERT_EQ(ed.answer, 1);
    }
    EXPECT_NEAR(normalizedPeak(stored), c.ceiling, 2e-7f) << "stored " << c.stored;

    writeDword("subAN", c.stored == 0 ? 2 : 0);  // the menu changes it from another setting
    host::Instance chosen(library().create());
    {
      OpenEditor ed(chosen, 0, 0);
      SendMessageA(ed.child, WM_COMMAND, c.command, 0);
    }
    EXPECT_NEAR(normalizedPeak(chosen), c.ceiling, 2e-7f) << "menu command " << c.command;
  }
}

TEST_F(EditorWindowTest, StoredValuesOutsideTheirSetsKeepTheDefaults) {
  writeDword("subWZ", 7);
  writeDword("subPH", 0);
  writeDword("subDS", 9);
  writeDword("subCO", 5);
  writeDword("subAN", 4);
  writeBinary("subCR", std::vector<std::uint8_t>(100, 1));  // too short
  fx.setParameter(kZoomH, 18.0f);
  {
    OpenEditor ed(fx, 0, 0);
    ASSERT_EQ(ed.answer, 1);
    EXPECT_FLOAT_EQ(zoomWorking(fx, kZoomH), 18.0f) << "the default range 0.5x - 10x keeps 18";
    SendMessageA(ed.child, WM_COMMAND, IDM_COLOURS_NATURAL, 0);
  }
  EXPECT_EQ(readValue("subWZ").asInt(), 1);
  EXPECT_EQ(readValue("subPH").asInt(), 32);
  EXPECT_EQ(readValue("subDS").asInt(), 2);
  EXPECT_EQ(readValue("subAN").asInt(), 0);
  EXPECT_EQ(readValue("subCO").asInt(), 0);
  const Stored cr = readValue("subCR");
  ASSERT_EQ(cr.size, 144u);
  EXPECT_EQ(cr.data[4], 160) << "Natural: colour 0 is (0, 160, 0)";
}

}  // namespace
}  // namespace orvalis::dlltest
