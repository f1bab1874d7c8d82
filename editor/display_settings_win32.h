#pragma once
// The display settings against the registry, their application to the open
// editor, the custom colour dialog and the settings commands of the context
// menu.
#include <windows.h>

#include <cstdint>

class MultibandEditor;

void loadDisplaySettings(MultibandEditor& editor);
void saveDisplaySettings(const MultibandEditor& editor);
void applyDisplaySettings(HMENU menu, MultibandEditor& editor);
// The "Custom" colour dialog. Returns false when the editor was closed or
// replaced while the dialog was open; the editor must not be used then.
bool chooseCustomColours(MultibandEditor& editor, HWND window);
// The settings commands of the context menu; false for other ids.
bool handleMenuCommand(MultibandEditor& editor, HWND window, std::int32_t id);
