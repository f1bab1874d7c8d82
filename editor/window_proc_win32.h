#pragma once
// The editor window's procedure and its refresh timer: each finds the window's
// editor through the table of live editors and hands the message on.
#include <windows.h>

LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK refreshTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
