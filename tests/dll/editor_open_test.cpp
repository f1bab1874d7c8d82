// Opening editors where it can go wrong: a full table of live editors, and a
// host that closes the instance inside the modal box that reports a missing
// background bitmap.
#include <windows.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/dll/dll_fixture.h"
#include "tests/dll/gui_support.h"

namespace orvalis::dlltest {
namespace {

HWND editorIn(HWND frame) { return FindWindowExA(frame, nullptr, "Orvalis", nullptr); }

TEST(EditorOpen, TheOpenBeyondTheTableOfLiveEditorsFailsAndLeavesNothing) {
  constexpr int kTableSize = 256;
  HWND frame = makeFrame(0, 0, "frame", false, false);
  HWND lastFrame = makeFrame(0, 0, "last", false, false);
  std::vector<host::Instance> open;
  for (int k = 0; k < kTableSize; ++k) {
    open.emplace_back(library().create());
    ASSERT_TRUE(open.back());
    ASSERT_EQ(open.back().dispatch(effEditOpen, 0, 0, frame), 1) << "editor " << k;
  }
  host::Instance last(library().create());
  ASSERT_TRUE(last);
  EXPECT_EQ(last.dispatch(effEditOpen, 0, 0, lastFrame), 0);
  EXPECT_EQ(editorIn(lastFrame), nullptr) << "the refused open left its window behind";
  last.dispatch(effEditIdle);
  last.dispatch(effEditClose);

  // With one editor closed there is room again.
  open.front().dispatch(effEditClose);
  EXPECT_EQ(last.dispatch(effEditOpen, 0, 0, lastFrame), 1);
  EXPECT_NE(editorIn(lastFrame), nullptr);
  last.dispatch(effEditClose);
  for (host::Instance& instance : open) instance.dispatch(effEditClose);
  pump(50);
  DestroyWindow(lastFrame);
  DestroyWindow(frame);
}

// A copy of the library without a usable background bitmap: a module of its own,
// whose first editor open shows the error box.
std::string libraryWithoutBackground() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(library().entry()), &module);
  char path[MAX_PATH] = {};
  const std::string original(path, GetModuleFileNameA(module, path, MAX_PATH));
  const std::string copy = original.substr(0, original.size() - 4) + "-nobackground.dll";
  if (!CopyFileA(original.c_str(), copy.c_str(), FALSE)) return {};
  // Deleted in whatever language the resource compiler gave it.
  WORD language = 0;
  if (HMODULE data = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    EnumResourceLanguagesA(
        data, RT_BITMAP, MAKEINTRESOURCEA(IDB_BACKGROUND),
        [](HMODULE, LPCSTR, LPCSTR, WORD found, LONG_PTR out) -> BOOL {
          *reinterpret_cast<WORD*>(out) = found;
          return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&language));
    FreeLibrary(data);
  }
  HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
  if (!update) return {};
  // Wine does not delete resources: sixteen zero bytes are no bitmap either.
  static char notABitmap[16] = {};
  UpdateResourceA(update, RT_BITMAP, MAKEINTRESOURCEA(IDB_BACKGROUND), language, notABitmap, sizeof notABitmap);
  return EndUpdateResourceA(update, FALSE) ? copy : std::string();
}

host::Instance* gCloseInstance = nullptr;
bool gClosedInsideBox = false;

// Dispatched by the error box's modal loop: closes the whole instance while
// the box is up, then dismisses the box.
void CALLBACK closeInstanceInsideBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowA("#32770", "Error");
  if (!box || !IsWindowVisible(box)) return;
  KillTimer(nullptr, id);
  if (gCloseInstance) {
    gCloseInstance->dispatch(effClose);
    gCloseInstance->release();
    gCloseInstance = nullptr;
    gClosedInsideBox = true;
  }
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST(EditorOpen, HostClosingTheInstanceInsideTheErrorBoxEndsTheOpen) {
  const std::string path = libraryWithoutBackground();
  ASSERT_FALSE(path.empty()) << "could not make the library copy";
  host::PluginLibrary withoutBackground(path);
  ASSERT_TRUE(withoutBackground.loaded()) << withoutBackground.error();
  HWND frame = makeFrame(0, 0, "frame", false, false);
  {
    host::Instance fx(withoutBackground.create());
    ASSERT_TRUE(fx);
    gCloseInstance = &fx;
    gClosedInsideBox = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, closeInstanceInsideBox);
    ASSERT_NE(timer, 0u);
    const VstIntPtr answer = fx.dispatch(effEditOpen, 0, 0, frame);
    KillTimer(nullptr, timer);
    gCloseInstance = nullptr;
    ASSERT_TRUE(gClosedInsideBox) << "the error box never came up";
    EXPECT_EQ(answer, 0) << "open went on for a closed instance";
    pump(100);
    EXPECT_EQ(editorIn(frame), nullptr) << "an editor window outlived its instance";
  }
  // The library still works: a new instance opens its editor after the box.
  host::Instance next(withoutBackground.create());
  ASSERT_TRUE(next);
  const UINT_PTR dismiss = SetTimer(nullptr, 0, 20, closeInstanceInsideBox);
  EXPECT_EQ(next.dispatch(effEditOpen, 0, 0, frame), 1);
  KillTimer(nullptr, dismiss);
  next.dispatch(effEditClose);
  DestroyWindow(frame);
}

}  // namespace
}  // namespace orvalis::dlltest
