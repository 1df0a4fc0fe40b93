// The Win32 wrappers for windows, messages and GDI. Window calls report the
// last-error code (0 means the call only looked like a failure); most GDI
// calls set no code, so they report the fixed number 25 without a sentence.
#include <windows.h>
// The headers below need windows.h first.

#include <shellapi.h>

#include "services/sys_win32.h"

namespace {

// The number every failed GDI wrapper below reports through syserr_fixed: those calls set no
// last-error code, so the block gets this number with no system sentence and the tail reads (name)
// (number).
const int32_t GRAPHICS_ERROR = ERR_GRAPHICS;

// Stores value only when the caller passed somewhere to put it. Each wrapper calls it before
// testing for failure, so the out-parameter gets the raw result, such as a null handle or 0, even
// when an error block comes back.
template <class T>
void give(T *out, T value) {
  if (out) *out = value;
}

}  // namespace

// ---------------------------------------------------------------- windows

ErrorBlock *sys_get_client_rect(HWND window, RECT *rect) {
  // syserr_last gives null when the last-error code is 0, so a false return with no code set is
  // passed through as success.
  if (!GetClientRect(window, rect)) return syserr_last("GetClientRect", nullptr);
  return nullptr;
}

ErrorBlock *sys_get_cursor_pos(POINT *point) {
  if (!GetCursorPos(point)) return syserr_last("GetCursorPos", nullptr);
  return nullptr;
}

ErrorBlock *sys_destroy_window(HWND window) {
  if (!DestroyWindow(window)) return syserr_last("DestroyWindow", nullptr);
  return nullptr;
}

ErrorBlock *sys_get_window_long_ptr(HWND window, int index, LONG_PTR *value) {
  // Reads through the W or A function to match how the window was created. A stored value of 0
  // looks like a failure, so the last-error code decides: 0 with no code set returns null, with
  // *value still 0.
  LONG_PTR v =
      IsWindowUnicode(window) ? GetWindowLongPtrW(window, index) : GetWindowLongPtrA(window, index);
  give(value, v);
  if (v == 0) return syserr_last("GetWindowLongPtr", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_window_long(HWND window, int index, LONG_PTR value, LONG_PTR *previous) {
  // 0 is also a valid previous value: only the code tells a failure.
  SetLastError(0);
  LONG_PTR old = IsWindowUnicode(window) ? SetWindowLongPtrW(window, index, value)
                                         : SetWindowLongPtrA(window, index, value);
  DWORD code = GetLastError();
  give(previous, old);
  // Worked cases: old 0 and code 5 reports SetWindowLong (5) with *previous 0; old 0 and code 0 is
  // a previous value of 0 and returns null; any nonzero old is success whatever the code.
  if (old == 0 && code != 0) return syserr_code(code, "SetWindowLong", nullptr);
  return nullptr;
}

ErrorBlock *sys_get_parent(HWND window, HWND *parent) {
  // GetParent gives null both for a window with no parent and on failure; only a set last-error
  // code turns that into an error.
  HWND p = GetParent(window);
  give(parent, p);
  if (!p) return syserr_last("GetParent", nullptr);
  return nullptr;
}

ErrorBlock *sys_register_class(const WNDCLASSA *window_class, ATOM *atom) {
  // RegisterClassA returns the class atom, or 0 on failure, and *atom receives 0 then.
  ATOM a = RegisterClassA(window_class);
  give(atom, a);
  if (a == 0) return syserr_last("RegisterClass", nullptr);
  return nullptr;
}

ErrorBlock *sys_get_dlg_item(HWND dialog, int id, HWND *item) {
  HWND found = GetDlgItem(dialog, id);
  give(item, found);
  if (!found) return syserr_last("GetDlgItem", nullptr);
  return nullptr;
}

ErrorBlock *sys_screen_to_client(HWND window, POINT *point) {
  if (!ScreenToClient(window, point)) return syserr_last("ScreenToClient", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_focus(HWND window, HWND *previous) {
  // SetFocus returns the window that had the focus, or null when none did; a null with no code set
  // is success.
  HWND old = SetFocus(window);
  give(previous, old);
  if (!old) return syserr_last("SetFocus", nullptr);
  return nullptr;
}

ErrorBlock *sys_get_message(MSG *msg, HWND window, UINT first, UINT last, BOOL *result) {
  // GetMessageA returns 0 for WM_QUIT, -1 on error and nonzero otherwise; only -1 is an error, and
  // *result lets the message loop stop on 0.
  BOOL r = GetMessageA(msg, window, first, last);
  give(result, r);
  if (r == -1) return syserr_last("GetMessage", nullptr);
  return nullptr;
}

// ---------------------------------------------------------------- GDI

ErrorBlock *sys_create_enh_metafile(HDC reference, LPCSTR file, const RECT *frame,
                                    LPCSTR description, HDC *dc) {
  HDC made = CreateEnhMetaFileA(reference, file, frame, description);
  give(dc, made);
  if (!made) return syserr_fixed(GRAPHICS_ERROR, "CreateEnhMetaFile", nullptr);
  return nullptr;
}

ErrorBlock *sys_close_enh_metafile(HDC dc, HENHMETAFILE *metafile) {
  HENHMETAFILE made = CloseEnhMetaFile(dc);
  give(metafile, made);
  if (!made) return syserr_fixed(GRAPHICS_ERROR, "CloseEnhMetaFile", nullptr);
  return nullptr;
}

ErrorBlock *sys_delete_enh_metafile(HENHMETAFILE metafile) {
  if (!DeleteEnhMetaFile(metafile))
    return syserr_fixed(GRAPHICS_ERROR, "DeleteEnhMetaFile", nullptr);
  return nullptr;
}

ErrorBlock *sys_move_to_ex(HDC dc, int x, int y, POINT *previous) {
  if (!MoveToEx(dc, x, y, previous)) return syserr_fixed(GRAPHICS_ERROR, "MoveToEx", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_bk_mode(HDC dc, int mode, int *previous) {
  // SetBkMode returns the previous mode and 0 on failure, so 0 is never a valid previous value
  // here.
  int old = SetBkMode(dc, mode);
  give(previous, old);
  if (old == 0) return syserr_fixed(GRAPHICS_ERROR, "SetBkMode", nullptr);
  return nullptr;
}

ErrorBlock *sys_select_object(HDC dc, HGDIOBJ object, HGDIOBJ *previous) {
  // SelectObject returns the object it replaced, or null on failure; *previous keeps that object
  // so it can be selected back.
  HGDIOBJ old = SelectObject(dc, object);
  give(previous, old);
  if (!old) return syserr_fixed(GRAPHICS_ERROR, "SelectObject", nullptr);
  return nullptr;
}

ErrorBlock *sys_delete_object(HGDIOBJ object) {
  if (!DeleteObject(object)) return syserr_fixed(GRAPHICS_ERROR, "DeleteObject", nullptr);
  return nullptr;
}

ErrorBlock *sys_get_dc(HWND window, HDC *dc) {
  // GetDC returns null on failure; a DC it gives goes back through sys_release_dc with the same
  // window.
  HDC got = GetDC(window);
  give(dc, got);
  if (!got) return syserr_fixed(GRAPHICS_ERROR, "GetDC", nullptr);
  return nullptr;
}

ErrorBlock *sys_release_dc(HWND window, HDC dc) {
  if (!ReleaseDC(window, dc)) return syserr_fixed(GRAPHICS_ERROR, "ReleaseDC", nullptr);
  return nullptr;
}

ErrorBlock *sys_create_pen(int style, int width, COLORREF colour, HPEN *pen) {
  HPEN made = CreatePen(style, width, colour);
  give(pen, made);
  if (!made) return syserr_fixed(GRAPHICS_ERROR, "CreatePen", nullptr);
  return nullptr;
}

ErrorBlock *sys_create_bitmap(int width, int height, UINT planes, UINT bits_per_pixel,
                              const void *bits, HBITMAP *bitmap) {
  HBITMAP made = CreateBitmap(width, height, planes, bits_per_pixel, bits);
  give(bitmap, made);
  if (!made) return syserr_fixed(GRAPHICS_ERROR, "CreateBitmap", nullptr);
  return nullptr;
}

ErrorBlock *sys_create_dib_section(HDC dc, const BITMAPINFO *info, void **bits, HBITMAP *bitmap) {
  // pixels starts null and *bits takes it only when the section was made, so a failure never hands
  // back a pointer to bits.
  void *pixels = nullptr;
  HBITMAP made = CreateDIBSection(dc, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  give(bitmap, made);
  if (bits) *bits = made ? pixels : nullptr;
  if (!made) return syserr_fixed(GRAPHICS_ERROR, "CreateDIBSection", nullptr);
  return nullptr;
}

ErrorBlock *sys_create_pattern_brush(HBITMAP bitmap, HBRUSH *brush) {
  HBRUSH made = CreatePatternBrush(bitmap);
  give(brush, made);
  if (!made) return syserr_fixed(GRAPHICS_ERROR, "CreatePatternBrush", nullptr);
  return nullptr;
}

ErrorBlock *sys_create_compatible_dc(HDC dc, HDC *memory) {
  HDC made = CreateCompatibleDC(dc);
  give(memory, made);
  if (!made) return syserr_fixed(GRAPHICS_ERROR, "CreateCompatibleDC", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_rop2(HDC dc, int mode, int *previous) {
  int old = SetROP2(dc, mode);
  give(previous, old);
  if (old == 0) return syserr_fixed(GRAPHICS_ERROR, "SetROP2", nullptr);
  return nullptr;
}

ErrorBlock *sys_rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!Rectangle(dc, left, top, right, bottom))
    return syserr_fixed(GRAPHICS_ERROR, "Rectangle", nullptr);
  return nullptr;
}

ErrorBlock *sys_unrealize_object(HGDIOBJ object) {
  if (!UnrealizeObject(object)) return syserr_fixed(GRAPHICS_ERROR, "UnrealizeObject", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_brush_org_ex(HDC dc, int x, int y, POINT *previous) {
  if (!SetBrushOrgEx(dc, x, y, previous))
    return syserr_fixed(GRAPHICS_ERROR, "SetBrushOrgEx", nullptr);
  return nullptr;
}

ErrorBlock *sys_pat_blt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (!PatBlt(dc, x, y, width, height, rop)) return syserr_fixed(GRAPHICS_ERROR, "PatBlt", nullptr);
  return nullptr;
}

ErrorBlock *sys_intersect_clip_rect(HDC dc, int left, int top, int right, int bottom, int *result) {
  int r = IntersectClipRect(dc, left, top, right, bottom);
  give(result, r);
  // IntersectClipRect returns the new clip region's type, or ERROR on failure. The extra text
  // comes through a literal "%s" format, so the tail reads (IntersectClipRect) (number) ( -
  // Error).
  if (r == ERROR) return syserr_fixed(GRAPHICS_ERROR, "IntersectClipRect", "%s", " - Error");
  return nullptr;
}

ErrorBlock *sys_realize_palette(HDC dc, UINT *count) {
  UINT n = RealizePalette(dc);
  give(count, n);
  // RealizePalette marks failure with GDI_ERROR, not 0. This one and the three mapping calls below
  // go through the last-error code, unlike the other GDI wrappers, so a failure with code 0
  // returns null.
  if (n == GDI_ERROR) return syserr_last("RealizePalette", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_map_mode(HDC dc, int mode, int *previous) {
  int old = SetMapMode(dc, mode);
  give(previous, old);
  if (old == 0) return syserr_last("SetMapMode", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_viewport_org_ex(HDC dc, int x, int y, POINT *previous) {
  if (!SetViewportOrgEx(dc, x, y, previous)) return syserr_last("SetViewportOrgEx", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_window_org_ex(HDC dc, int x, int y, POINT *previous) {
  if (!SetWindowOrgEx(dc, x, y, previous)) return syserr_last("SetWindowOrgEx", nullptr);
  return nullptr;
}

// ---------------------------------------------------------------- never fail

void sys_post_quit_message(int exit_code) { PostQuitMessage(exit_code); }

HGDIOBJ sys_get_stock_object(int index) { return GetStockObject(index); }

void sys_get_scroll_info(HWND window, int bar, SCROLLINFO *info) {
  // A failed GetScrollInfo leaves info all zero rather than half filled, and no error is reported.
  if (!GetScrollInfo(window, bar, info)) sys_zero_fill(info, sizeof *info);
}

ErrorBlock *sys_get_window_rect(HWND window, RECT *rect) {
  if (!GetWindowRect(window, rect)) return syserr_last("GetWindowRect", nullptr);
  return nullptr;
}

ErrorBlock *sys_scroll_window_ex(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip,
                                 HRGN update, RECT *update_rect, UINT flags, int *result) {
  // ScrollWindowEx returns the update region's type; 0 is its ERROR value.
  int r = ScrollWindowEx(window, dx, dy, scroll, clip, update, update_rect, flags);
  give(result, r);
  if (r == 0) return syserr_last("ScrollWindowEx", nullptr);
  return nullptr;
}

ErrorBlock *sys_create_dialog_indirect(HINSTANCE instance, LPCDLGTEMPLATEA dialog_template,
                                       HWND parent, DLGPROC proc, LPARAM param, HWND *dialog) {
  HWND made = CreateDialogIndirectParamA(instance, dialog_template, parent, proc, param);
  give(dialog, made);
  // A window procedure that refuses WM_CREATE fails the call without setting
  // an error code: still a failure, never a success without a window.
  if (!made) return syserr_last_always("CreateDialogIndirect", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_window_text(HWND window, const char *text) {
  // syserr_last_always reports a false return even when the last-error code is 0, so this call
  // never passes as success without setting the text.
  if (!SetWindowTextA(window, text)) return syserr_last_always("SetWindowText", nullptr);
  return nullptr;
}

ErrorBlock *sys_set_window_pos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (!SetWindowPos(window, after, x, y, cx, cy, flags))
    return syserr_last("SetWindowPos", nullptr);
  return nullptr;
}

ErrorBlock *sys_client_to_screen(HWND window, POINT *point) {
  if (!ClientToScreen(window, point)) return syserr_last("ClientToScreen", nullptr);
  return nullptr;
}

ErrorBlock *sys_release_capture() {
  if (!ReleaseCapture()) return syserr_last("ReleaseCapture", nullptr);
  return nullptr;
}

UINT sys_drag_query_file(HDROP drop, UINT index, char *buffer, UINT size) {
  // Returns DragQueryFileA's result as it is: with index 0xFFFFFFFF it is the number of dropped
  // files, and with a null buffer it is the length a name needs without its terminator.
  return DragQueryFileA(drop, index, buffer, size);
}

BOOL sys_drag_query_point(HDROP drop, POINT *point) { return DragQueryPoint(drop, point); }

// DragFinish releases the drop handle, so every query on drop comes before it.
void sys_drag_finish(HDROP drop) { DragFinish(drop); }

HWND sys_child_window_from_point(HWND window, POINT point) {
  // point is in window's client coordinates; the result is window itself when no child is there
  // and null when the point lies outside it.
  return ChildWindowFromPoint(window, point);
}

int sys_set_scroll_info(HWND window, int bar, const SCROLLINFO *info, BOOL redraw) {
  // Returns the bar's new position, not a success flag, so there is nothing to report.
  return SetScrollInfo(window, bar, info, redraw);
}

ErrorBlock *sys_set_menu(HWND window, HMENU menu) {
  if (!SetMenu(window, menu)) return syserr_last_always("SetMenu", nullptr);
  return nullptr;
}

ErrorBlock *sys_load_menu_indirect(const void *menu_template, HMENU *menu) {
  HMENU made = LoadMenuIndirectA(menu_template);
  give(menu, made);
  // A null menu is always an error, even with last-error code 0, so a caller never goes on without
  // a menu.
  if (!made) return syserr_last_always("LoadMenuIndirect", nullptr);
  return nullptr;
}
