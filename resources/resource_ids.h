/* Resource numbers of the plug-in's bitmaps and context menu. Included by the
   resource script (windres reads only the #define lines), by the editor code
   and by the artwork generator. */
#ifndef ORVALIS_RESOURCE_IDS_H
#define ORVALIS_RESOURCE_IDS_H

#define IDB_OUTPUT_METER_LIT 106
#define IDB_GR_METER_LIT 107
#define IDB_NORMALIZE_LIT 108
#define IDB_HANDLE_RED 116
#define IDB_HANDLE_BLUE 117
#define IDB_BACKGROUND 118
#define IDB_HANDLE_GREEN 125
#define IDB_GLARE 127
#define IDB_ZOOM_HANDLE 129
#define IDB_DITHER_LIT 141
#define IDB_BYPASS_LIT 142
#define IDB_ON_LIT 145
#define IDB_LOOKAHEAD_LIT 146

#define IDM_CONTEXT_MENU 111

#define IDM_NORMALIZE_0 40004
#define IDM_NORMALIZE_001 40024
#define IDM_NORMALIZE_005 40030
#define IDM_NORMALIZE_009 40005
#define IDM_COLOURS_NATURAL 40013
#define IDM_COLOURS_ICY 40014
#define IDM_COLOURS_CUSTOM 40025
#define IDM_ZOOM_5X 40017
#define IDM_ZOOM_10X 40020
#define IDM_ZOOM_16X 40019
#define IDM_HOLD_2S 40006
#define IDM_HOLD_4S 40007
#define IDM_HOLD_6S 40008
#define IDM_HOLD_8S 40009
#define IDM_HOLD_10S 40010
#define IDM_HOLD_20S 40011
#define IDM_HOLD_30S 40012
#define IDM_SPEED_SLOW 40027
#define IDM_SPEED_NORMAL 40028
#define IDM_SPEED_FAST 40029
#define IDM_INFO 40022

#endif
