// The Zarir menu's windows and the Help menu's commands.
#include "app/app.h"

ErrorBlock *image_info_open(HWND) {
  return error_make(ERR_NO_IMAGE, "Image Info is not available yet.");
}
ErrorBlock *zoom_open(HWND) { return error_make(ERR_NO_IMAGE, "Zoom is not available yet."); }
ErrorBlock *settings_open(HWND) {
  return error_make(ERR_NO_IMAGE, "Settings is not available yet.");
}
ErrorBlock *cmd_help(HWND) { return error_make(ERR_NO_IMAGE, "Help is not available yet."); }
ErrorBlock *cmd_about(HWND) { return error_make(ERR_NO_IMAGE, "About is not available yet."); }
