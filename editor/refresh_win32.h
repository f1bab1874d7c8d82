#pragma once
// What the editor draws of the signal: the refresh tick, the RMS readout and
// the wave traces rebuilt from their history.
#include <windows.h>

class MultibandEditor;

// The refresh tick: meters, wave displays and RMS readout.
void refreshDisplays(MultibandEditor& editor);
// Draws the RMS readout, "-INF" below floorDb; with reset the sums start
// again from the reading.
void drawRmsReadout(MultibandEditor& editor, HDC target, float floorDb, bool reset);
// Redraws the trace and mask surfaces from the wave history (end of update).
void redrawTracesFromHistory(MultibandEditor& editor);
