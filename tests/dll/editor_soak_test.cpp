// The editor over a long run and at its edges, with audio processed on
// another thread as a host does: thousands of refresh ticks and hundreds of
// open/close cycles must leave no GDI object, window, timer or memory behind,
// the timers must tick at their periods, and closes at awkward moments must
// not crash. Wine reports no GUI resource counts, so GDI objects are counted
// in the process's GDI handle table, windows by enumeration, and the handles
// an editor created are checked one by one after its close.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "editor/layout.h"
#include "shell/multiband_effect.h"
#include "shell/plugin_editor.h"
#include "tests/dll/dll_fixture.h"
#include "tests/dll/gui_support.h"

namespace orvalis::dlltest {
namespace {

void pumpPending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// GDI objects of this process. Windows counts them itself; Wine answers 0
// there but keeps the handle table in the process environment block, one
// 24-byte entry per handle with its type at byte 14 (0 for a free entry).
long gdiObjects() {
  if (const DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return static_cast<long>(n);
  using GetPeb = const std::uint8_t*(WINAPI*)();
  const auto getPeb = reinterpret_cast<GetPeb>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetCurrentPeb")));
  if (getPeb == nullptr) return -1;
  constexpr std::size_t kTableField = sizeof(void*) == 8 ? 0xf8 : 0x94;  // GdiSharedHandleTable
  const auto* table = *reinterpret_cast<const std::uint8_t* const*>(getPeb() + kTableField);
  if (table == nullptr) return -1;
  long n = 0;
  for (std::size_t i = 0; i < 0x10000; ++i) n += table[24 * i + 14] != 0;
  return n;
}

BOOL CALLBACK countDescendant(HWND, LPARAM count) {
  ++*reinterpret_cast<long*>(count);
  return TRUE;
}

BOOL CALLBACK countTopLevel(HWND window, LPARAM count) {
  ++*reinterpret_cast<long*>(count);
  EnumChildWindows(window, countDescendant, count);  // walks all descendants
  return TRUE;
}

// Windows of this thread, children included.
long threadWindows() {
  long count = 0;
  EnumThreadWindows(GetCurrentThreadId(), countTopLevel, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Bytes in use in all heaps of the process.
std::uint64_t heapBytesInUse() {
  HANDLE heaps[64];
  const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
  std::uint64_t total = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return total;
}

// Committed private memory, summed region by region: Wine leaves the
// PrivateUsage of the process memory counters at 0.
std::uint64_t privateBytes() {
  std::uint64_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
       at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
  }
  return total;
}

// The four counters a leak check compares. A counter that cannot be read
// would compare equal to itself, so the checks first require each to be read.
struct Counters {
  long gdi = gdiObjects();
  long windows = threadWindows();
  std::uint64_t heap = heapBytesInUse();
  std::uint64_t priv = privateBytes();
  bool readable() const { return gdi > 0 && windows > 0 && heap > 0 && priv > 0; }
};

std::ostream& operator<<(std::ostream& out, const Counters& c) {
  return out << "GDI objects " << c.gdi << ", windows " << c.windows << ", heap bytes " << c.heap << ", private bytes "
             << c.priv;
}

MultibandEffect& effectOf(const host::Instance& instance) {
  return *static_cast<MultibandEffect*>(static_cast<AudioEffect*>(instance.get()->object));
}

EditorState& editorStateOf(const host::Instance& instance) {
  return static_cast<PluginEditor*>(effectOf(instance).getEditor())->editor().state();
}

// processReplacing on its own thread, about four times real time, until
// stopped; it allocates nothing while running.
class AudioThread {
 public:
  explicit AudioThread(const host::Instance& instance)
      : instance_(instance), input_(testSignal(kBlock)), output_(kBlock) {
    thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
  }
  ~AudioThread() { stop(); }
  void stop() {
    if (!thread_) return;
    stop_ = true;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  long blocks() const { return blocks_.load(); }

 private:
  static constexpr std::int32_t kBlock = 441;
  static DWORD WINAPI run(void* self) {
    auto& a = *static_cast<AudioThread*>(self);
    float** in = a.input_.pointers();
    float** out = a.output_.pointers();
    while (!a.stop_.load()) {
      a.instance_.processReplacing(in, out, kBlock);
      ++a.blocks_;
      Sleep(2);
    }
    return 0;
  }
  const host::Instance& instance_;
  StereoBuffer input_, output_;
  std::atomic<bool> stop_{false};
  std::atomic<long> blocks_{0};
  HANDLE thread_ = nullptr;
};

// Every handle one opening of an editor created, read from its window state.
struct EditorHandles {
  std::vector<HGDIOBJ> gdi;
  std::vector<HWND> windows;
  HMENU menu = nullptr;
};

EditorHandles handlesOf(const EditorState& st) {
  EditorHandles h;
  for (void* p : st.surfaceBitmap) h.gdi.push_back(static_cast<HGDIOBJ>(p));
  for (int d = 0; d < kNumDisplays; ++d)
    for (void* p : {st.traceSurface[d], st.displaySurface[d], st.maskSurface[d]})
      h.gdi.push_back(static_cast<HGDIOBJ>(p));
  h.gdi.push_back(static_cast<HGDIOBJ>(st.outputMeterSurface));
  for (const auto& pens : st.displayPens)
    for (void* p : pens) h.gdi.push_back(static_cast<HGDIOBJ>(p));
  for (void* box : st.entryBoxes) h.windows.push_back(static_cast<HWND>(box));
  h.windows.push_back(static_cast<HWND>(st.window));
  h.menu = static_cast<HMENU>(st.contextMenu);
  return h;
}

// Handles of a closed editor that still exist; null handles count as left
// behind too, since an open editor has every one of them.
int stillAlive(const EditorHandles& h) {
  int alive = 0;
  for (HGDIOBJ o : h.gdi) alive += o == nullptr || GetObjectType(o) != 0;
  for (HWND w : h.windows) alive += w == nullptr || IsWindow(w);
  alive += h.menu == nullptr || IsMenu(h.menu);
  return alive;
}

class EditorSoakTest : public DllTest {
 protected:
  void SetUp() override {
    DllTest::SetUp();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns");
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    fx.dispatch(effSetBlockSize, 0, 441);
    fx.dispatch(effMainsChanged, 0, 1);
    frame = makeFrame(0, 0, "frame", true, false);
  }
  void TearDown() override {
    if (fx) fx.dispatch(effEditClose);
    DestroyWindow(frame);
    pump(20);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KelmarPlugIns");
  }
  HWND open(HWND parent) {
    EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, parent), 1);
    return FindWindowExA(parent, nullptr, "Orvalis", nullptr);
  }
  EditorState& state() { return editorStateOf(fx); }

  HWND frame = nullptr;
};

// A second instance's editor keeps the shared resources alive, so that a
// closed editor's window stays in existence and can still get messages.
// (A hidden frame: mapping another window on the X server is slow.)
struct AnchorEditor {
  AnchorEditor() : instance(library().create()), frame(makeFrame(0, 0, "frame", false, false)) {
    instance.dispatch(effEditOpen, 0, 0, frame);
  }
  ~AnchorEditor() {
    instance.dispatch(effEditClose);
    DestroyWindow(frame);
  }
  host::Instance instance;
  HWND frame;
};

// Each counter sees what the leak checks look for: ten bitmaps, one window,
// a heap block and committed private pages raise it, and freeing them
// brings it back.
TEST_F(EditorSoakTest, CountersSeeObjectsComeAndGo) {
  const Counters before;
  ASSERT_TRUE(before.readable()) << before;
  HGDIOBJ bitmaps[10];
  for (HGDIOBJ& b : bitmaps) b = CreateBitmap(8, 8, 1, 32, nullptr);
  HWND window = makeFrame(0, 0, "probe", false, false);
  void* block = HeapAlloc(GetProcessHeap(), 0, 64 * 1024);
  constexpr std::size_t kPages = 8u * 1024u * 1024u;
  void* pages = VirtualAlloc(nullptr, kPages, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_TRUE(block != nullptr && pages != nullptr && window != nullptr);
  std::memset(pages, 1, kPages);
  const Counters held;
  EXPECT_EQ(held.gdi, before.gdi + 10);
  EXPECT_EQ(held.windows, before.windows + 1);
  EXPECT_GE(held.heap - before.heap, 64u * 1024u);
  EXPECT_GE(held.priv - before.priv, kPages);

  for (HGDIOBJ b : bitmaps) DeleteObject(b);
  DestroyWindow(window);
  HeapFree(GetProcessHeap(), 0, block);
  VirtualFree(pages, 0, MEM_RELEASE);
  const Counters after;
  EXPECT_EQ(after.gdi, before.gdi);
  EXPECT_EQ(after.windows, before.windows);
  EXPECT_LE(after.heap, held.heap - 64u * 1024u);
  EXPECT_LT(after.priv, held.priv - kPages / 2);
}

TEST_F(EditorSoakTest, TenThousandTicksWithAudioRunningLeaveNothingBehind) {
  AudioThread audio(fx);
  HWND child = open(frame);
  ASSERT_NE(child, nullptr);
  pump(50);
  // No message is pumped from here on, so every tick is one sent here.
  for (int i = 0; i < 50; ++i) SendMessageA(child, kRefreshMessage, 0, 0);
  const Counters before;
  ASSERT_TRUE(before.readable()) << before;
  const int ringPos = state().meter.ringPos;
  constexpr int kTicks = 10000;
  for (int i = 0; i < kTicks; ++i) SendMessageA(child, kRefreshMessage, 0, 0);

  EXPECT_EQ(state().meter.ringPos, (ringPos + kTicks) % 122) << "every tick ran";
  EXPECT_GT(audio.blocks(), 100);
  const Counters after;
  ASSERT_TRUE(after.readable()) << after;
  EXPECT_EQ(after.gdi, before.gdi);
  EXPECT_EQ(after.windows, before.windows);
  // One leaked block per tick would be 10,000 blocks.
  EXPECT_LT(after.heap - before.heap, 16u * 1024u);
  EXPECT_LT(after.priv - before.priv, 1024u * 1024u);
  audio.stop();
}

TEST_F(EditorSoakTest, TwoHundredOpenCloseCyclesLeaveNothingBehind) {
  AudioThread audio(fx);
  auto cycle = [&] {
    HWND child = open(frame);
    SendMessageA(child, kRefreshMessage, 0, 0);
    fx.dispatch(effEditIdle);
    pumpPending();
    SendMessageA(child, kRefreshMessage, 0, 0);
    const EditorHandles handles = handlesOf(state());
    fx.dispatch(effEditClose);
    pumpPending();
    return stillAlive(handles);
  };
  for (int i = 0; i < 3; ++i) cycle();
  const Counters before;
  ASSERT_TRUE(before.readable()) << before;
  int leftBehind = 0;
  for (int i = 0; i < 200; ++i) leftBehind += cycle();

  EXPECT_EQ(leftBehind, 0);
  // The last close also frees what all editors share (bitmaps, surfaces,
  // font, pens): the table is back where it was.
  const Counters after;
  ASSERT_TRUE(after.readable()) << after;
  EXPECT_EQ(after.gdi, before.gdi);
  EXPECT_EQ(after.windows, before.windows);
  EXPECT_LT(after.heap - before.heap, 64u * 1024u);
  EXPECT_LT(after.priv - before.priv, 4u * 1024u * 1024u);
  audio.stop();
}

// A closed editor, while other editors keep the window alive: no timer of
// its own is left on it.
TEST_F(EditorSoakTest, CloseKillsTheThreeTimers) {
  AnchorEditor anchor;
  HWND child = open(frame);
  pump(50);
  fx.dispatch(effEditClose);
  ASSERT_TRUE(IsWindow(child));
  for (const RefreshTimer& t : kRefreshTimers) EXPECT_FALSE(KillTimer(child, t.id)) << t.id;
}

// Milliseconds between the refresh messages that reach the editor window, as
// its timers post them; the median is robust to an odd late one.
double medianRefreshInterval(HWND child, int intervals) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> at;
  const DWORD start = GetTickCount();
  while (static_cast<int>(at.size()) <= intervals && GetTickCount() - start < 5000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == child && msg.message == kRefreshMessage) {
        QueryPerformanceCounter(&now);
        at.push_back(1e3 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart));
      }
      DispatchMessageA(&msg);
    }
  }
  if (static_cast<int>(at.size()) <= intervals) return 0.0;
  std::vector<double> gaps;
  for (std::size_t i = 1; i < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return gaps[gaps.size() / 2];
}

TEST_F(EditorSoakTest, TimersTickAtTheDisplaySpeedsPeriods) {
  HWND child = open(frame);
  ASSERT_NE(child, nullptr);
  for (const RefreshTimer& t : kRefreshTimers) {
    state().displaySettings.displaySpeed = t.id;
    pump(2 * t.periodMs);
    const double median = medianRefreshInterval(child, 9);
    EXPECT_NEAR(median, static_cast<double>(t.periodMs), 0.15 * t.periodMs) << "speed " << t.id;
  }
}

// A GUI thread that is busy for several periods finds one refresh queued,
// not one per timer period.
TEST_F(EditorSoakTest, OneRefreshQueuedWhileTheGuiThreadIsBusy) {
  HWND child = open(frame);
  ASSERT_NE(child, nullptr);
  state().displaySettings.displaySpeed = 3;
  pump(50);
  const DWORD start = GetTickCount();
  MSG msg;
  // Only timer messages are dispatched: their procedure posts the refreshes,
  // which stay queued like behind a long tick.
  while (GetTickCount() - start < 700) {
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  int queued = 0;
  while (PeekMessageA(&msg, child, kRefreshMessage, kRefreshMessage, PM_REMOVE)) {
    ++queued;
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(queued, 1);
  // Handled, the next period posts again.
  pump(300);
  const int before = state().meter.ringPos;
  pump(350);
  EXPECT_NE(state().meter.ringPos, before);
}

// Reopened after a close that left a refresh queued (and its flag set), the
// new editor must still get its ticks; the stale refresh and a timer message
// taken from the queue before the close and dispatched after it reach no
// effect.
TEST_F(EditorSoakTest, RefreshAndTimerMessagesQueuedAtCloseAndAReopen) {
  AnchorEditor anchor;
  HWND child = open(frame);
  ASSERT_NE(child, nullptr);
  MSG msg;
  const DWORD start = GetTickCount();
  while (!PeekMessageA(&msg, child, kRefreshMessage, kRefreshMessage, PM_NOREMOVE) && GetTickCount() - start < 2000) {
    while (PeekMessageA(&msg, child, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
  ASSERT_TRUE(state().refreshQueued);
  MSG staleTimer{};
  Sleep(200);
  ASSERT_TRUE(PeekMessageA(&staleTimer, child, WM_TIMER, WM_TIMER, PM_REMOVE));
  fx.dispatch(effEditClose);
  ASSERT_TRUE(IsWindow(child));
  DispatchMessageA(&staleTimer);
  pump(50);

  HWND second = open(frame);
  ASSERT_NE(second, nullptr);
  const int ringPos = state().meter.ringPos;
  pump(600);
  EXPECT_NE(state().meter.ringPos, ringPos) << "the reopened editor gets no ticks";
}

const host::Instance* gClosingInstance = nullptr;

// A host's idle timer that closes the editor from inside its idle call.
void CALLBACK idleThenClose(HWND window, UINT, UINT_PTR id, DWORD) {
  gClosingInstance->dispatch(effEditIdle);
  gClosingInstance->dispatch(effEditClose);
  KillTimer(window, id);
}

TEST_F(EditorSoakTest, CloseFromInsideATimerDrivenIdle) {
  AudioThread audio(fx);
  HWND child = open(frame);
  ASSERT_NE(child, nullptr);
  gClosingInstance = &fx;
  SetTimer(frame, 7, 30, idleThenClose);
  pump(400);
  EXPECT_EQ(state().window, nullptr);
  HWND again = open(frame);
  ASSERT_NE(again, nullptr);
  const int ringPos = state().meter.ringPos;
  SendMessageA(again, kRefreshMessage, 0, 0);
  EXPECT_EQ(state().meter.ringPos, (ringPos + 1) % 122);
  audio.stop();
}

// The instance goes with its editor open, a refresh and a timer message still
// queued for the editor window, which lives on in the host's frame.
TEST_F(EditorSoakTest, InstanceClosedWithMessagesStillQueued) {
  AnchorEditor anchor;
  HWND child = nullptr;
  {
    AudioThread audio(fx);
    child = open(frame);
    ASSERT_NE(child, nullptr);
    pump(50);
  }
  Sleep(200);
  MSG staleTimer{};
  ASSERT_TRUE(PeekMessageA(&staleTimer, child, WM_TIMER, WM_TIMER, PM_REMOVE));
  PostMessageA(child, kRefreshMessage, 0, 0);
  fx.close();
  ASSERT_TRUE(IsWindow(child));
  DispatchMessageA(&staleTimer);
  SendMessageA(child, kRefreshMessage, 0, 0);
  pump(300);
  DestroyWindow(frame);
  frame = nullptr;
  pump(20);
  // The other instance's editor lives on and still ticks.
  EditorState& anchorState = editorStateOf(anchor.instance);
  ASSERT_TRUE(IsWindow(static_cast<HWND>(anchorState.window)));
  const int ringPos = anchorState.meter.ringPos;
  SendMessageA(static_cast<HWND>(anchorState.window), kRefreshMessage, 0, 0);
  EXPECT_EQ(anchorState.meter.ringPos, (ringPos + 1) % 122);
}

// The window of an earlier opening is destroyed by its host after the editor
// was reopened elsewhere: its WM_DESTROY must not close the new editor.
TEST_F(EditorSoakTest, StaleWindowsDestroyAfterReopeningLeavesTheNewEditor) {
  AnchorEditor anchor;
  HWND first = open(frame);
  ASSERT_NE(first, nullptr);
  fx.dispatch(effEditClose);
  HWND otherFrame = makeFrame(0, 0, "frame", true, false);
  HWND second = open(otherFrame);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(IsWindow(first));
  DestroyWindow(frame);
  frame = otherFrame;
  pump(50);
  EXPECT_EQ(state().window, second);
  const int ringPos = state().meter.ringPos;
  SendMessageA(second, kRefreshMessage, 0, 0);
  EXPECT_EQ(state().meter.ringPos, (ringPos + 1) % 122);
}

}  // namespace
}  // namespace orvalis::dlltest
