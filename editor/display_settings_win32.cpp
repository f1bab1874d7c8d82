// The display settings against the registry of the current user, their
// application to the open editor (check marks, pens, zoom ranges), the custom
// colour dialog and the settings commands of the context menu.
#include <windows.h>

#include "editor/display_settings_win32.h"
#include "editor/effect_link.h"
#include "editor/input_win32.h"
#include "editor/live_editors_win32.h"
#include "editor/multiband_editor.h"
#include "editor/shared_resources_win32.h"
#include "editor/widgets_win32.h"

namespace {
constexpr const char* kProductKeyPath[] = {"Software", "KelmarPlugIns", "Orvalis"};
constexpr const char kKeyClass[] = "tov";

struct DwordValue {
  const char* name;
  SettingField field;
};
// loadDisplaySettings picks these rows by index, while saveDisplaySettings spells the same names
// out, so a change to a name or to the order must be carried over there.
constexpr DwordValue kDwordValues[] = {
    {"subAN", SettingField::NormalizeTarget}, {"subPH", SettingField::PeakHoldTicks},
    {"subCO", SettingField::ColourScheme},    {"subWZ", SettingField::ZoomRange},
    {"subDS", SettingField::DisplaySpeed},
};
constexpr const char kColoursValue[] = "subCR";

// Reads a value only when it is a 4-byte REG_DWORD inside its field's set.
void readDword(HKEY key, const DwordValue& v, DisplaySettings& settings) {
  DWORD type = 0;
  DWORD data = 0;
  // On entry the room in data, on return the bytes stored. A longer value makes the query fail, so
  // the setting keeps what it had.
  DWORD size = sizeof data;
  if (RegQueryValueExA(key, v.name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS) return;
  const auto value = static_cast<std::int32_t>(data);
  if (type == REG_DWORD && size == sizeof data && acceptableSetting(v.field, value))
    setSettingValue(settings, v.field, value);
}

void readColours(HKEY key, DisplaySettings& settings) {
  DWORD type = 0;
  std::uint8_t blob[kColourBlobSize] = {};
  DWORD size = sizeof blob;
  // A blob longer than the buffer fails here; a shorter one is refused by decodeColours on its
  // size. Either way the colours stay as they were.
  if (RegQueryValueExA(key, kColoursValue, nullptr, &type, blob, &size) != ERROR_SUCCESS) return;
  if (type == REG_BINARY) decodeColours(settings, blob, size);
}

void writeDword(HKEY key, const char* name, std::int32_t value) {
  const auto data = static_cast<DWORD>(value);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

// Takes every display pen out of the surfaces before the pens are deleted:
// a pen that is still selected somewhere would not be freed.
void deselectPens(EditorState& st) {
  // Stock pens belong to the system, so the surfaces can hold this one with nobody having to
  // delete it.
  HGDIOBJ stock = GetStockObject(BLACK_PEN);
  for (std::int32_t d = 0; d < kNumDisplays; ++d)
    for (void* surface : {st.traceSurface[d], st.displaySurface[d], st.maskSurface[d]})
      if (surface) SelectObject(static_cast<HDC>(surface), stock);
  if (st.outputMeterSurface) SelectObject(static_cast<HDC>(st.outputMeterSurface), stock);
}

void rebuildPens(EditorState& st) {
  deselectPens(st);
  for (std::int32_t d = 0; d < kNumDisplays; ++d)
    for (std::int32_t p = 0; p < 3; ++p) {
      if (st.displayPens[d][p]) DeleteObject(static_cast<HPEN>(st.displayPens[d][p]));
      // Pen 1 of display 2 takes colour 3 x 2 + 1 = 7. The surfaces keep the stock pen; the new
      // ones are not selected here.
      st.displayPens[d][p] = CreatePen(PS_SOLID, 1, colourRef(st.displaySettings, 3 * d + p));
    }
}

void repaint(HWND window) {
  // FALSE leaves the background unerased, and UpdateWindow has the paint done now instead of when
  // the message queue runs empty.
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}
}  // namespace

void loadDisplaySettings(MultibandEditor& editor) {
  HKEY software = nullptr, maker = nullptr, product = nullptr;
  // Each key is opened through the one above it, and the chain stops at the first failure. On a
  // missing key the settings keep their present values, and the handles not reached stay null for
  // the closing loop.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kProductKeyPath[0], 0, KEY_READ, &software) == ERROR_SUCCESS &&
      RegOpenKeyExA(software, kProductKeyPath[1], 0, KEY_READ, &maker) == ERROR_SUCCESS &&
      RegOpenKeyExA(maker, kProductKeyPath[2], 0, KEY_QUERY_VALUE, &product) == ERROR_SUCCESS) {
    DisplaySettings& settings = editor.state().displaySettings;
    readDword(product, kDwordValues[0], settings);
    readDword(product, kDwordValues[1], settings);
    readDword(product, kDwordValues[2], settings);
    readColours(product, settings);
    readDword(product, kDwordValues[3], settings);
    readDword(product, kDwordValues[4], settings);
  }
  for (HKEY key : {product, maker, software})
    if (key) RegCloseKey(key);
}

void saveDisplaySettings(const MultibandEditor& editor) {
  HKEY software = nullptr, maker = nullptr, product = nullptr;
  // Software is only opened, while the two levels below are created when absent. Each handle asks
  // just for the right it needs: creating a subkey, or setting values on the last.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kProductKeyPath[0], 0, KEY_CREATE_SUB_KEY, &software) == ERROR_SUCCESS &&
      RegCreateKeyExA(software, kProductKeyPath[1], 0, const_cast<char*>(kKeyClass), REG_OPTION_NON_VOLATILE,
                      KEY_CREATE_SUB_KEY, nullptr, &maker, nullptr) == ERROR_SUCCESS &&
      RegCreateKeyExA(maker, kProductKeyPath[2], 0, const_cast<char*>(kKeyClass), REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &product, nullptr) == ERROR_SUCCESS) {
    const DisplaySettings& s = editor.state().displaySettings;
    writeDword(product, "subAN", s.normalizeTarget);
    writeDword(product, "subPH", s.peakHoldTicks);
    writeDword(product, "subCO", s.colourScheme);
    std::uint8_t blob[kColourBlobSize];
    encodeColours(s, blob);
    RegSetValueExA(product, kColoursValue, 0, REG_BINARY, blob, sizeof blob);
    writeDword(product, "subWZ", s.zoomRange);
    writeDword(product, "subDS", s.displaySpeed);
  }
  for (HKEY key : {product, maker, software})
    if (key) RegCloseKey(key);
}

void applyDisplaySettings(HMENU menu, MultibandEditor& editor) {
  EditorState& st = editor.state();
  DisplaySettings& settings = st.displaySettings;
  // The signal path's auto-normalize ceiling follows the editor's choice.
  editor.link().setNormalizeTarget(settings.normalizeTarget);

  // The scheme must fill the colours before rebuildPens, which makes the pens from them.
  applyColourScheme(settings);
  rebuildPens(st);

  const ZoomLimits limits = zoomLimits(settings.zoomRange);
  if (limits.valid) {
    for (WidgetId id : kZoomWidgets)
      if (ZoomFader* z = st.widgets[id].zoom)
        z->setRange(static_cast<float>(limits.min), static_cast<float>(limits.max));
    // This runs even where a slot has no fader, so the parameter is brought into range too. Going
    // to range 0 with a zoom of 20 sets it to 10.
    for (WidgetId id : kZoomWidgets) {
      const std::int32_t param = kWidgets[static_cast<std::size_t>(id)].param;
      // Read and written as one change, so that a program loaded in between
      // keeps its own zoom.
      EffectLink& link = editor.link();
      link.asOneHostChange([&] {
        const std::int32_t zoom = zoomIntoRange(link.live().int32Field(param)->get(), settings.zoomRange);
        link.setParameter(param, static_cast<float>(zoom));
      });
    }
  }
  if (menu) {
    // Each item is set or cleared, which takes the mark off the choice that was in force before.
    for (const MenuItem& item : kMenuItems)
      CheckMenuItem(menu, static_cast<UINT>(item.id),
                    MF_BYCOMMAND | (menuItemChecked(item, settings) ? MF_CHECKED : MF_UNCHECKED));
  }
}

bool chooseCustomColours(MultibandEditor& editor, HWND window) {
  SharedEditorResources& s = shared();
  DisplaySettings& settings = editor.state().displaySettings;
  // Cancel does not undo this: the colours stay, the scheme is Custom, and the caller still
  // applies and saves it.
  settings.colourScheme = 2;
  if (!s.dialogStartSet) {
    s.dialogStartColour = colourRef(settings, 0);
    s.dialogStartSet = true;
  }
  // The dialog's 16 custom boxes carry the 12 pen colours in order, and the answer is read back
  // from them, not from rgbResult. The last four are left alone.
  for (std::int32_t k = 0; k < kNumDisplayColours; ++k) s.customColourTable[k] = colourRef(settings, k);
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = window;
  cc.rgbResult = s.dialogStartColour;
  cc.lpCustColors = s.customColourTable;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // Taken before the dialog, because a new editor could later sit at the same address; the serial
  // tells the two openings apart.
  const std::uint32_t serial = liveEditorSerial(&editor);
  const BOOL confirmed = ChooseColorA(&cc);
  // The dialog ran the host's messages: the editor may have been closed, the
  // instance even freed. Only the table of live editors may be asked.
  if (!isLiveEditor(&editor, window, serial)) return false;
  if (confirmed)
    for (std::int32_t k = 0; k < kNumDisplayColours; ++k) setColourFromRef(settings, k, s.customColourTable[k]);
  return true;
}

bool handleMenuCommand(MultibandEditor& editor, HWND window, std::int32_t id) {
  const MenuItem* item = findMenuItem(id);
  if (!item) return false;
  if (item->field == SettingField::None) {
    if (showInfoBox(editor, window)) repaint(window);
    return true;
  }
  setSettingValue(editor.state().displaySettings, item->field, item->value);
  // True also when the editor is gone: the command was handled, but nothing of the editor may be
  // touched any more, so there is no apply or save.
  if (id == IDM_COLOURS_CUSTOM && !chooseCustomColours(editor, window)) return true;
  // Applied before saving, so that the stored colours are those of the newly chosen scheme.
  applyDisplaySettings(static_cast<HMENU>(editor.state().contextMenu), editor);
  saveDisplaySettings(editor);
  repaint(window);
  return true;
}
