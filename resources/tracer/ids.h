// Control identifiers of the tracer's dialog templates, shared by the
// resource script and the code that fills and reads the controls.
#ifndef ZARIR_RESOURCES_TRACER_IDS_H
#define ZARIR_RESOURCES_TRACER_IDS_H

// Image Info: the read-only value fields.
#define ID_INFO_MEMORY 10
#define ID_INFO_RESOLUTION 11
#define ID_INFO_COLOURS 12
#define ID_INFO_VECTOR_MEMORY 13
#define ID_INFO_SIZE 15
#define ID_INFO_FORMAT 16
#define ID_INFO_TRACED 17

// Zoom.
#define ID_ZOOM_10 1001
#define ID_ZOOM_20 1002
#define ID_ZOOM_50 1003
#define ID_ZOOM_100 1004
#define ID_ZOOM_200 1005
#define ID_ZOOM_400 1006
#define ID_ZOOM_CUSTOM 1007
#define ID_ZOOM_FIT 1008

// Settings.
#define ID_SETTINGS_ERROR 1010
#define ID_SETTINGS_EXACT 1030
#define ID_SETTINGS_SPECKLE 1031
#define ID_SETTINGS_PROBLEM 1032
#define ID_SETTINGS_COLOURS 1033

// The About box.
#define ID_ABOUT_WEB 1000
#define ID_ABOUT_NAME 1012
#define ID_ABOUT_VERSION 1013
#define ID_ABOUT_AUTHOR 1014
#define ID_ABOUT_COPY 1015
#define ID_ABOUT_EMAIL 1016
#define ID_ABOUT_HOME 1018

// The confirmation window.
#define ID_CONFIRM_PICTURE 1020
#define ID_CONFIRM_TEXT 1021

#endif
