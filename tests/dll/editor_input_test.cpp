// The editor's input on the real DLL: mouse messages on the faders, buttons
// and labels, typing into the entry boxes, and the modal parts (context menu,
// Info box, colour dialog) found and closed from a second thread. What the
// host receives through audioMasterAutomate is the observable result.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/layout.h"
#include "tests/dll/dll_fixture.h"
#include "tests/dll/gui_support.h"

namespace orvalis::dlltest {
namespace {

// The host's normalised value for a working value (the scales of the
// parameter table; unscaled parameters pass unchanged).
float normalised(std::int32_t index, float working) {
  float scale = 0.0f;
  if (index >= 3 && index <= 5) scale = 72.0f;
  if (index >= 9 && index <= 12) scale = 20.0f;
  if (index >= 13 && index <= 15) scale = 240.0f;
  if (index == 16) scale = 48.0f;
  if (index == 17) scale = 24000.0f;
  if (scale == 0.0f) return working;
  const float x = working / scale;
  return x == 1.0f ? 0.99999f : x;
}

using Sent = std::vector<std::pair<std::int32_t, float>>;  // (index, working value)

std::string describe(const Sent& s) {
  std::string out;
  for (const auto& [i, v] : s) out += "(" + std::to_string(i) + ", " + std::to_string(v) + ") ";
  return out;
}

class EditorInputTest : public DllTest {
 protected:
  void SetUp() override { openIn(0, 0, "frame"); }
  void openIn(int x, int y, const char* title) {
    DllTest::SetUp();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns");
    frame = makeFrame(x, y, title);
    ASSERT_EQ(fx.dispatch(effEditOpen, 0, 0, frame), 1);
    editor = FindWindowExA(frame, nullptr, "Orvalis", nullptr);
    ASSERT_NE(editor, nullptr);
    idle();
  }
  void TearDown() override {
    if (fx) fx.dispatch(effEditClose);  // null when skipped, or when a test closed the instance
    if (frame) DestroyWindow(frame);
    pump(10);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns");
  }

  // Sets working values as the host would and lets the widgets follow.
  void set(std::initializer_list<std::pair<std::int32_t, float>> values) {
    for (const auto& [i, v] : values) fx.setParameter(i, v);
    idle();
  }
  void idle() {
    fx.dispatch(effEditIdle);
    pump(20);
    mark = host::hostLog().automations.size();
  }
  static LPARAM at(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }
  void press(int x, int y, WPARAM keys = MK_LBUTTON) { SendMessageA(editor, WM_LBUTTONDOWN, keys, at(x, y)); }
  void move(int x, int y, WPARAM keys = MK_LBUTTON) { SendMessageA(editor, WM_MOUSEMOVE, keys, at(x, y)); }
  void release(int x, int y) { SendMessageA(editor, WM_LBUTTONUP, 0, at(x, y)); }

  // The automation received since the last look, as working values checked
  // against the normalised values the host saw.
  Sent sent() {
    Sent out;
    const auto& log = host::hostLog().automations;
    for (std::size_t k = mark; k < log.size(); ++k) out.emplace_back(log[k].index, log[k].value);
    mark = log.size();
    return out;
  }
  void expectSent(const Sent& expected, const char* what) {
    const Sent got = sent();
    ASSERT_EQ(got.size(), expected.size()) << what << ": got " << describe(got);
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].first, expected[k].first) << what << " #" << k;
      EXPECT_FLOAT_EQ(got[k].second, normalised(expected[k].first, expected[k].second)) << what << " #" << k;
    }
  }

  // The entry box over a value box, found by its position.
  HWND entryAt(int x, int y) {
    for (HWND w = FindWindowExA(editor, nullptr, "Edit", nullptr); w; w = FindWindowExA(editor, w, "Edit", nullptr)) {
      RECT r;
      GetWindowRect(w, &r);
      POINT p{r.left, r.top};
      ScreenToClient(editor, &p);
      if (p.x == x && p.y == y) return w;
    }
    return nullptr;
  }
  static std::string textOf(HWND w) {
    char buffer[64] = {};
    GetWindowTextA(w, buffer, sizeof buffer);
    return buffer;
  }
  static void type(HWND box, const std::string& keys) {
    for (char c : keys) SendMessageA(box, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
  }

  HWND frame = nullptr;
  HWND editor = nullptr;
  std::size_t mark = 0;
};

// --- faders -------------------------------------------------------------------

// ThrH: track origin (66, 60), 67 pixels, range 12..72; at 40 the handle
// stands 30 pixels down.
TEST_F(EditorInputTest, APressBesideTheHandleStepsAndOnItGrabs) {
  set({{kThrH, 40.0f}});
  press(70, 60 + 30 + 30);
  expectSent({{kThrH, 41.0f}}, "30 pixels below: one step");
  release(70, 120);

  set({{kThrH, 40.0f}});
  press(70, 60 + 30 + 10);
  expectSent({{kThrH, 48.0f}}, "10 pixels below: grabbed at 48.36, sent whole");
  EXPECT_EQ(GetCapture(), editor) << "a drag holds the mouse";
  move(200, 60 + 200);  // below the track and sideways
  expectSent({{kThrH, 72.0f}}, "dragged below the track");
  move(70, 60 + 200);
  expectSent({{kThrH, 72.0f}}, "a move sends even without a change");
  move(70, -40);  // above the window: the capture brings it in
  expectSent({{kThrH, 12.0f}}, "dragged above the window");
  move(70, 90, MK_LBUTTON | MK_SHIFT);
  move(70, 90, MK_LBUTTON | MK_CONTROL);
  move(70, 90, MK_LBUTTON | MK_RBUTTON);
  expectSent({}, "Shift, Control or a second button stop the fader");
  move(70, 60 + 33);
  expectSent({{kThrH, 42.0f}}, "released keys: the fader follows again");
  release(900, 900);
  EXPECT_EQ(GetCapture(), nullptr);
  move(70, 100);
  expectSent({}, "after the release a move does nothing");
}

// With two instances' editors open, a press in each is reported to the host
// as coming from that editor's instance.
TEST_F(EditorInputTest, AutomationNamesTheInstanceWhoseEditorWasUsed) {
  host::Instance other(library().create());
  ASSERT_TRUE(other);
  HWND otherFrame = makeFrame(0, 0, "other frame", true, false);
  ASSERT_EQ(other.dispatch(effEditOpen, 0, 0, otherFrame), 1);
  HWND otherEditor = FindWindowExA(otherFrame, nullptr, "Orvalis", nullptr);
  ASSERT_NE(otherEditor, nullptr);
  set({{kThrH, 40.0f}});
  other.setParameter(kThrH, 40.0f);
  other.dispatch(effEditIdle);
  pump(20);
  const std::size_t first = host::hostLog().automations.size();

  // Below the handle: one step, and no drag is left behind.
  SendMessageA(otherEditor, WM_LBUTTONDOWN, MK_LBUTTON, at(70, 120));
  SendMessageA(otherEditor, WM_LBUTTONUP, 0, at(70, 120));
  press(70, 120);
  release(70, 120);
  const auto& log = host::hostLog().automations;
  ASSERT_EQ(log.size(), first + 2);
  EXPECT_EQ(log[first].effect, other.get());
  EXPECT_EQ(log[first].index, kThrH);
  EXPECT_EQ(log[first + 1].effect, fx.get());
  EXPECT_EQ(log[first + 1].index, kThrH);
  mark = log.size();

  other.dispatch(effEditClose);
  DestroyWindow(otherFrame);
  pump(10);
}

TEST_F(EditorInputTest, ALostCaptureEndsTheDrag) {
  set({{kMixM, 120.0f}});
  // MixM: origin (406, 271), 73 pixels, 0..240; 120 stands at 36.
  press(410, 271 + 36);
  expectSent({{kMixM, 120.0f}}, "grab");
  SetCapture(frame);
  move(410, 271 + 50);
  expectSent({}, "the capture went elsewhere");
  ReleaseCapture();
}

TEST_F(EditorInputTest, ZoneEdgesOfGrabsAndFineSteps) {
  struct Case {
    std::int32_t param;
    float start;
    int x, y;
    Sent expected;
    const char* what;
  };
  const Case cases[] = {
      // ThrH at 14: handle 2 pixels down.
      {kThrH, 14.0f, 70, 60 - 15, {{kThrH, 13.0f}}, "15 above the top: a step up"},
      {kThrH, 14.0f, 70, 60 - 16, {}, "16 above the top: nothing"},
      {kThrH, 14.0f, 66 + 15, 60 + 40, {{kThrH, 15.0f}}, "last column of the track"},
      {kThrH, 14.0f, 66 + 16, 60 + 40, {}, "dx = width is outside"},
      {kThrH, 14.0f, 65, 60 + 40, {}, "left of the track"},
      {kThrH, 14.0f, 70, 60 + 2 + 16, {{kThrH, 28.0f}}, "handle zone edge: grabbed at 28.36"},
      {kThrH, 14.0f, 70, 60 + 2 + 17, {{kThrH, 15.0f}}, "just past it: a step"},
      // At the bottom no press below steps further: the step zone ends inside
      // the handle zone.
      {kThrH, 72.0f, 70, 60 + 66 + 16, {{kThrH, 72.0f}}, "bottom, zone edge: grab"},
      {kThrH, 72.0f, 70, 60 + 66 + 17, {}, "bottom, below: nothing"},
      // RatioH at 0.98 (handle 64 down): a step below makes 1.01, clamped.
      {kRatioH, 0.98f, 120, 60 + 64 + 17, {{kRatioH, 1.0f}}, "ratio step clamped"},
      {kRatioH, 0.5f, 120, 60 + 10, {{kRatioH, 0.47f}}, "ratio step up by 0.03"},
      // ZoomH: origin (284, 93), 42 pixels, 1..20 with the default range; zone +-9.
      {kZoomH, 1.0f, 290, 93 + 9, {{kZoomH, 5.0f}}, "zoom zone edge: grabbed at 5.17"},
      {kZoomH, 1.0f, 290, 93 + 10, {{kZoomH, 2.0f}}, "zoom: a step"},
      {kZoomH, 20.0f, 290, 93 + 41 + 10, {}, "zoom: below the bottom"},
      // Output: fine step 10.
      {kOutput, 12000.0f, 550, 271 + 5, {{kOutput, 11990.0f}}, "Output steps by 10"},
  };
  for (const Case& c : cases) {
    set({{c.param, c.start}});
    press(c.x, c.y);
    release(c.x, c.y);
    expectSent(c.expected, c.what);
  }
}

TEST_F(EditorInputTest, TwoQuickPressesAreTwoSteps) {
  set({{kThrM, 40.0f}});
  // ThrM: origin (66, 199); 30 pixels below the handle.
  for (int k = 0; k < 2; ++k) {
    press(70, 199 + 60);
    release(70, 199 + 60);
  }
  expectSent({{kThrM, 41.0f}, {kThrM, 42.0f}}, "two presses");
}

// --- buttons and labels -------------------------------------------------------

TEST_F(EditorInputTest, ButtonsAndLabelsOnTheirEdges) {
  // LookAhead (365, 392) 44 x 21 is on: the far edges count.
  press(365 + 44, 392 + 21);
  expectSent({{kLookAhead, 0.0f}}, "LookAhead right-bottom edge");
  press(365 + 45, 392 + 21);
  expectSent({}, "one pixel further");
  // High On (16, 32) 28 x 13; the button shows Off only after idle.
  press(16, 32);
  expectSent({{kHighOn, 0.0f}}, "High On");
  press(16, 32);
  expectSent({{kHighOn, 0.0f}}, "still on until idle");
  idle();
  press(16, 32);
  expectSent({{kHighOn, 1.0f}}, "after idle");
  // Band labels use the working value, not the button.
  set({{kLowOn, 1.0f}});
  press(380, 252);
  expectSent({{kLowOn, 0.0f}}, "Low label corner");
  press(381, 252);
  expectSent({}, "beside the Low label");
  press(445, 243);
  expectSent({{kHighOn, 0.0f}}, "High label corner");
  // Mix reset: MixL, MixM, MixH in this order.
  set({{kMixH, 30.0f}, {kMixM, 90.0f}, {kMixL, 200.0f}});
  press(421, 370);
  expectSent({{kMixL, 120.0f}, {kMixM, 120.0f}, {kMixH, 120.0f}}, "Mix label");
  // Meters restart their holds and send nothing.
  press(620, 200);
  press(312, 50);
  expectSent({}, "meters");
}

TEST_F(EditorInputTest, NormalizeFollowUpCarriesTheOutputGain) {
  press(414, 392);
  const Sent on = sent();
  ASSERT_EQ(on.size(), 2u) << describe(on);
  EXPECT_EQ(on[0].first, kNormalize);
  EXPECT_EQ(on[0].second, 1.0f);
  EXPECT_EQ(on[1].first, kOutputGainCopy);
  EXPECT_FLOAT_EQ(on[1].second, 15.849309921264648f) << "the +24 dB start, unscaled";
  idle();
  press(414, 392);
  expectSent({{kNormalize, 0.0f}, {kOutput, 0.0f}}, "switched off: Output takes the +24 dB over");
}

// --- entry boxes ----------------------------------------------------------------

struct BoxCase {
  int boxX, boxY;
  std::int32_t param;
  std::string opens;  // the text the box opens with
  std::string typed;
  float working;
};

TEST_F(EditorInputTest, TypedNumbersAreCommittedOnEnter) {
  const BoxCase cases[] = {
      {535, 223, kOutput, "0.00", "6\r", 18000.0f},   {535, 223, kOutput, "0.00", "30\r", 0.0f},
      {535, 223, kOutput, "0.00", "-3\r", 24000.0f},  {535, 223, kOutput, "0.00", "2,5\r", 22000.0f},
      {535, 223, kOutput, "0.00", "1\r2", 23000.0f},  // commits at the break
      {535, 223, kOutput, "0.00", "x\r", 24000.0f},   {485, 223, kThrLimiter, "-4.5", "-10\r", 20.0f},
      {485, 223, kThrLimiter, "-4.5", "30\r", 48.0f}, {53, 13, kThrH, "-10.0", "3\r", 12.0f},
      {53, 152, kThrM, "-10.0", "-20\r", 40.0f},      {103, 291, kRatioL, "3.0 : 1", "25\r", 1.0f},
      {103, 13, kRatioH, "3.0 : 1", "0.5\r", 0.0f},   {435, 223, kMixH, "0.0", "3\r", 90.0f},
      {393, 223, kMixM, "0.0", "15\r", 0.0f},         {351, 223, kMixL, "0.0", "-20\r", 240.0f},
  };
  for (const BoxCase& c : cases) {
    set({{kOutput, 24000.0f},
         {kThrLimiter, 9.0f},
         {kThrH, 20.0f},
         {kThrM, 20.0f},
         {kRatioH, 4.0f / 38.0f},
         {kRatioL, 4.0f / 38.0f},
         {kMixH, 120.0f},
         {kMixM, 120.0f},
         {kMixL, 120.0f}});
    HWND box = entryAt(c.boxX, c.boxY);
    ASSERT_NE(box, nullptr) << c.boxX << "," << c.boxY;
    press(c.boxX + 10, c.boxY + 7);
    EXPECT_TRUE(IsWindowVisible(box)) << c.typed;
    EXPECT_EQ(textOf(box), c.opens);
    EXPECT_EQ(GetFocus(), box);
    expectSent({}, "opening sends nothing");
    type(box, c.typed);
    expectSent({{c.param, c.working}}, c.typed.c_str());
    EXPECT_FALSE(IsWindowVisible(box)) << c.typed;
    type(box, "\r");
    expectSent({}, "a second Enter after the commit");
  }
}

TEST_F(EditorInputTest, APressElsewhereCommitsAndMayOpenTheNextBox) {
  set({{kOutput, 18003.0f}});
  HWND output = entryAt(535, 223), limiter = entryAt(485, 223);
  press(540, 230);
  EXPECT_EQ(textOf(output), "6.00");
  press(600, 20);
  expectSent({{kOutput, 18000.0f}}, "untouched text sent again, rounded to 0.01 dB");
  EXPECT_FALSE(IsWindowVisible(output));

  // A text too long to type into the narrow box (it would wrap into a second
  // line and commit) can still arrive pasted: only 15 characters are read.
  press(540, 230);
  SendMessageA(output, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("0000000000000012"));
  press(600, 20);
  expectSent({{kOutput, 23000.0f}}, "the first 15 characters");

  press(540, 230);
  type(output, "7");
  press(490, 230);  // the ThrLimiter value box
  expectSent({{kOutput, 17000.0f}}, "the first box commits");
  EXPECT_FALSE(IsWindowVisible(output));
  EXPECT_TRUE(IsWindowVisible(limiter)) << "and the same press opens the second";
  EXPECT_EQ(textOf(limiter), "-4.5");
  type(limiter, "12\r");
  expectSent({{kThrLimiter, 24.0f}}, "second box");
}

TEST_F(EditorInputTest, ABandSwitchedOffRefusesItsBoxesButNotItsFaders) {
  set({{kHighOn, 0.0f}, {kThrH, 40.0f}});
  press(60, 20);
  EXPECT_FALSE(IsWindowVisible(entryAt(53, 13)));
  press(70, 120);
  expectSent({{kThrH, 41.0f}}, "a fine step still works");
  press(540, 230);
  EXPECT_TRUE(IsWindowVisible(entryAt(535, 223))) << "Output always opens";
}

// --- modal parts ----------------------------------------------------------------

// Polls for a visible top-level window of a class (and title) from a second
// thread and hands it to `act`; gives up after five seconds.
class ModalWatcher {
 public:
  template <class Act>
  ModalWatcher(const char* cls, const char* title, Act act, int tries = 500)
      : thread_([this, cls, title, act, tries] {
          for (int k = 0; k < tries && !stop_; ++k) {
            HWND w = FindWindowA(cls, title);
            if (w && IsWindowVisible(w)) {
              Sleep(50);
              act(w);
              found_ = true;
              return;
            }
            Sleep(10);
          }
        }) {}
  ~ModalWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool found() {
    if (thread_.joinable()) thread_.join();
    return found_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> found_{false};
  std::thread thread_;
};

std::string staticTexts(HWND dialog) {
  std::string all;
  for (HWND c = FindWindowExA(dialog, nullptr, "Static", nullptr); c; c = FindWindowExA(dialog, c, "Static", nullptr)) {
    char buffer[256] = {};
    GetWindowTextA(c, buffer, sizeof buffer);
    all += buffer;
  }
  return all;
}

TEST_F(EditorInputTest, TheTitleLineAndTheMenuShowTheInfoBox) {
  for (int round = 0; round < 2; ++round) {
    std::string text, title;
    ModalWatcher watcher("#32770", "Info", [&](HWND box) {
      text = staticTexts(box);
      char t[64] = {};
      GetWindowTextA(box, t, sizeof t);
      title = t;
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    if (round == 0)
      press(400, 43);
    else
      SendMessageA(editor, WM_COMMAND, IDM_INFO, 0);
    ASSERT_TRUE(watcher.found()) << "round " << round;
    EXPECT_EQ(title, "Info");
    EXPECT_NE(text.find("Orvalis"), std::string::npos) << text;
    EXPECT_NE(text.find("1.1"), std::string::npos) << text;
    std::string lines;
    for (char c : text)
      if (c != '\r') lines += c;
    EXPECT_NE(lines.find("1.1"), std::string::npos) << text;
    EXPECT_NE(lines.find("\n\nVST PlugIn Technology by Steinberg"), std::string::npos) << text;
    expectSent({}, "Info sends nothing");
  }
  HKEY key;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns\\Orvalis", 0, KEY_READ, &key), ERROR_SUCCESS)
      << "Info writes nothing";
}

const host::Instance* gCloseLater = nullptr;
void CALLBACK closeEditorLater(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (gCloseLater) gCloseLater->dispatch(effEditClose);
  gCloseLater = nullptr;
}

// The editor closed by the host while the Info box is up: the press must not
// go on with the freed widgets.
TEST_F(EditorInputTest, EditorClosedWhileTheInfoBoxIsUp) {
  ModalWatcher watcher("#32770", "Info", [&](HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); });
  // The close request reaches the editor through a posted message handled
  // inside the box's own message loop.
  gCloseLater = &fx;
  SetTimer(nullptr, 0, 20, closeEditorLater);
  press(400, 43);
  EXPECT_TRUE(watcher.found());
  EXPECT_EQ(FindWindowExA(frame, nullptr, "Orvalis", nullptr), nullptr);
  EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, frame), 1) << "the editor opens again";
  editor = FindWindowExA(frame, nullptr, "Orvalis", nullptr);
}

DWORD storedDword(const char* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns\\Orvalis", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return 0xFFFFFFFF;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    value = 0xFFFFFFFF;
  RegCloseKey(key);
  return value;
}

TEST_F(EditorInputTest, TheContextMenuOpensOnARightClickAndCarriesTheChecks) {
  struct Checks {
    bool hold4 = false, hold20 = false, icy = false, custom = false, info = false;
  };
  auto openMenu = [&](std::vector<WPARAM> keys, Checks& checks) {
    ModalWatcher watcher("#32768", nullptr, [&, keys](HWND menuWindow) {
      HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
      auto checked = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
      checks = {checked(IDM_HOLD_4S), checked(IDM_HOLD_20S), checked(IDM_COLOURS_ICY), checked(IDM_COLOURS_CUSTOM),
                checked(IDM_INFO)};
      for (WPARAM k : keys) {
        PostMessageA(menuWindow, WM_KEYDOWN, k, 0);
        Sleep(60);
      }
    });
    POINT screen{200, 200};
    ClientToScreen(editor, &screen);
    SendMessageA(editor, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(editor), MAKELPARAM(screen.x, screen.y));
    const bool found = watcher.found();
    pump(50);
    return found;
  };
  Checks before;
  ASSERT_TRUE(openMenu({VK_ESCAPE}, before)) << "no popup menu appeared";
  EXPECT_TRUE(before.hold4);
  EXPECT_FALSE(before.hold20);
  EXPECT_TRUE(before.icy) << "the default scheme";
  EXPECT_FALSE(before.custom);
  EXPECT_FALSE(before.info);
  EXPECT_EQ(storedDword("subPH"), 0xFFFFFFFFu) << "dismissed: nothing stored";

  // "Peak hold time" is the fourth submenu, "20s" its sixth item.
  Checks during;
  ASSERT_TRUE(openMenu(
      {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, during));
  EXPECT_EQ(storedDword("subPH"), 160u) << "20s chosen from the menu";
  Checks after;
  ASSERT_TRUE(openMenu({VK_ESCAPE}, after));
  EXPECT_FALSE(after.hold4);
  EXPECT_TRUE(after.hold20);
  EXPECT_TRUE(after.icy);

  // A context menu from the keyboard carries no position and opens nothing.
  ModalWatcher none(
      "#32768", nullptr, [](HWND menuWindow) { PostMessageA(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0); }, 40);
  SendMessageA(editor, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(editor), -1);
  EXPECT_FALSE(none.found()) << "a keyboard context menu opened a menu";
}

TEST_F(EditorInputTest, CustomColoursDialogCancelledKeepsTheColoursAndSaves) {
  std::string title;
  ModalWatcher watcher("#32770", nullptr, [&](HWND dialog) {
    char t[64] = {};
    GetWindowTextA(dialog, t, sizeof t);
    title = t;
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  SendMessageA(editor, WM_COMMAND, IDM_COLOURS_CUSTOM, 0);
  ASSERT_TRUE(watcher.found()) << "no colour dialog appeared";
  EXPECT_FALSE(title.empty());
  EXPECT_EQ(storedDword("subCO"), 2u) << "cancelled: still Custom, and saved";
}

// --- the host closing the editor or the instance inside a modal loop ----------

// Hosts close from a timer that the modal loop dispatches. The timer waits
// until the modal window is up, so the close lands inside its loop, not before.
struct CloseInsideModal {
  host::Instance* instance = nullptr;
  bool wholeInstance = false;
  const char* modalClass = nullptr;
  std::atomic<bool> closed{false};
};
CloseInsideModal* gCloseInsideModal = nullptr;

void CALLBACK closeInsideModalLoop(HWND, UINT, UINT_PTR id, DWORD) {
  CloseInsideModal* c = gCloseInsideModal;
  if (!c) {
    KillTimer(nullptr, id);
    return;
  }
  HWND modal = FindWindowA(c->modalClass, nullptr);
  if (!modal || !IsWindowVisible(modal)) return;
  KillTimer(nullptr, id);
  gCloseInsideModal = nullptr;  // once
  if (c->wholeInstance) {
    c->instance->dispatch(effClose);
    c->instance->release();
  } else {
    c->instance->dispatch(effEditClose);
  }
  c->closed = true;
}

TEST_F(EditorInputTest, TheHostClosesTheEditorOrTheInstanceWhileAModalPartIsUp) {
  struct Case {
    bool menu;  // the context menu, else the colour dialog
    bool wholeInstance;
    const char* what;
  };
  const Case cases[] = {
      {false, false, "editor closed, colour dialog"},
      {true, false, "editor closed, context menu"},
      {false, true, "instance closed, colour dialog"},
      {true, true, "instance closed, context menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns");
    CloseInsideModal closing;
    closing.instance = &fx;
    closing.wholeInstance = c.wholeInstance;
    closing.modalClass = c.menu ? "#32768" : "#32770";
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, closeInsideModalLoop);
    ASSERT_NE(timer, 0u);
    gCloseInsideModal = &closing;
    {
      ModalWatcher watcher(closing.modalClass, nullptr, [&](HWND modal) {
        for (int k = 0; k < 300 && !closing.closed; ++k) Sleep(10);
        // The close may already have taken the modal window down with its owner.
        if (!IsWindow(modal)) return;
        if (c.menu)
          PostMessageA(modal, WM_KEYDOWN, VK_ESCAPE, 0);
        else
          PostMessageA(modal, WM_COMMAND, IDCANCEL, 0);
      });
      if (c.menu) {
        POINT screen{200, 200};
        ClientToScreen(editor, &screen);
        SendMessageA(editor, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(editor), MAKELPARAM(screen.x, screen.y));
      } else {
        SendMessageA(editor, WM_COMMAND, IDM_COLOURS_CUSTOM, 0);
      }
      EXPECT_TRUE(watcher.found()) << "the modal window never appeared";
    }
    KillTimer(nullptr, timer);
    gCloseInsideModal = nullptr;
    pump(50);
    ASSERT_TRUE(closing.closed) << "the close never ran inside the modal loop";
    EXPECT_EQ(storedDword("subCO"), 0xFFFFFFFFu) << "the closed editor went on and saved its settings";
    EXPECT_FALSE(IsWindow(editor)) << "the editor window outlived the close";
    EXPECT_EQ(FindWindowExA(frame, nullptr, "Orvalis", nullptr), nullptr);
    HWND modal = FindWindowA(closing.modalClass, nullptr);
    EXPECT_FALSE(modal && IsWindowVisible(modal)) << "the modal window is still up";

    if (c.wholeInstance) {
      fx = host::Instance(library().create());
      ASSERT_TRUE(fx);
    }
    ASSERT_EQ(fx.dispatch(effEditOpen, 0, 0, frame), 1) << "a new editor after the close";
    editor = FindWindowExA(frame, nullptr, "Orvalis", nullptr);
    ASSERT_NE(editor, nullptr);
    idle();
  }
}

// --- real pointer events ---------------------------------------------------------

// Driven by tests/dll/check_pointer_drag.sh, which moves the X pointer with
// xdotool over this frame at (100, 100) and creates the file named by
// ORVALIS_POINTER_DONE when it is finished; run alone, the test is skipped.
class EditorPointer : public EditorInputTest {
 protected:
  void SetUp() override {
    const char* done = std::getenv("ORVALIS_POINTER_DONE");
    if (!done) GTEST_SKIP() << "needs real pointer events: run tests/dll/check_pointer_drag.sh";
    donePath = std::string("Z:") + done;
    for (char& c : donePath)
      if (c == '/') c = '\\';
    openIn(100, 100, "OrvalisPointerFrame");
  }
  std::string donePath;
};

TEST_F(EditorPointer, ARealDragFollowsThePointerOutsideTheWindowAndEndsOnRelease) {
  set({{kThrH, 40.0f}});  // handle 30 pixels down the track at (66, 60)
  const DWORD start = GetTickCount();
  while (GetFileAttributesA(donePath.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 60000) pump(20);
  pump(100);
  ASSERT_NE(GetFileAttributesA(donePath.c_str()), INVALID_FILE_ATTRIBUTES) << "the pointer script never finished";
  const Sent got = sent();
  ASSERT_GE(got.size(), 3u) << describe(got);
  for (const auto& [index, value] : got) EXPECT_EQ(index, kThrH) << describe(got);
  // Pressed 35 pixels down: grabbed at 43.8, sent whole.
  EXPECT_FLOAT_EQ(got.front().second, normalised(kThrH, 43.0f)) << describe(got);
  bool reachedBottom = false;
  for (const auto& [index, value] : got) reachedBottom |= value == normalised(kThrH, 72.0f);
  EXPECT_TRUE(reachedBottom) << "dragged below the window: " << describe(got);
  // The last move, beside the window with the button held, went 10 pixels
  // down the track; the move after the release sent nothing.
  EXPECT_FLOAT_EQ(got.back().second, normalised(kThrH, 21.0f)) << describe(got);
  EXPECT_EQ(GetCapture(), nullptr) << "the release outside the window ended the drag";
}

}  // namespace
}  // namespace orvalis::dlltest
