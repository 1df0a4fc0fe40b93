// The Windows-only system call wrappers: windows, dialogs, GDI, resources
// and messages. Include from Windows-only code (toolkit, gadgets, app,
// uninstaller); the portable wrappers and the reporters are in sys.h.
//
// Each fallible wrapper returns null or the system error block, whose text
// is the system's sentence then "(name) (code)" with the reported name given
// in the comment; graphics calls give the fixed number 25 and no sentence.
// The function's result comes back through the out-parameter (which may be
// null when the caller does not want it), also when the call failed.
#ifndef ZARIR_SERVICES_SYS_WIN32_H
#define ZARIR_SERVICES_SYS_WIN32_H

#include <windows.h>
// The headers below need windows.h first.

#include <shellapi.h>

#include "services/sys.h"

// ---------------------------------------------------------------- resources
// "FindResource", reported even when the last-error code is 0; the extra
// text is the name in parentheses, so it shows in double parentheses.
ErrorBlock *sys_find_resource(HMODULE module, LPCSTR name, LPCSTR type, HRSRC *found);
ErrorBlock *sys_load_resource(HMODULE module, HRSRC found, HGLOBAL *loaded);  // "LoadResource"
void *sys_lock_resource(HGLOBAL loaded);                                      // never fails
ErrorBlock *sys_sizeof_resource(HMODULE module, HRSRC found, DWORD *size);    // "SizeofResource"

// ---------------------------------------------------------------- windows
ErrorBlock *sys_get_window_rect(HWND window, RECT *rect);  // "GetWindowRect"
ErrorBlock *sys_scroll_window_ex(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip,
                                 HRGN update, RECT *update_rect, UINT flags,
                                 int *result);  // "ScrollWindowEx"
ErrorBlock *sys_create_dialog_indirect(HINSTANCE instance, LPCDLGTEMPLATEA dialog_template,
                                       HWND parent, DLGPROC proc, LPARAM param,
                                       HWND *dialog);            // "CreateDialogIndirect"
ErrorBlock *sys_set_window_text(HWND window, const char *text);  // "SetWindowText"
ErrorBlock *sys_set_window_pos(HWND window, HWND after, int x, int y, int cx, int cy,
                               UINT flags);                                  // "SetWindowPos"
ErrorBlock *sys_client_to_screen(HWND window, POINT *point);                 // "ClientToScreen"
ErrorBlock *sys_release_capture();                                           // "ReleaseCapture"
ErrorBlock *sys_set_menu(HWND window, HMENU menu);                           // "SetMenu"
ErrorBlock *sys_load_menu_indirect(const void *menu_template, HMENU *menu);  // "LoadMenuIndirect"
ErrorBlock *sys_get_client_rect(HWND window, RECT *rect);                    // "GetClientRect"
ErrorBlock *sys_get_cursor_pos(POINT *point);                                // "GetCursorPos"
ErrorBlock *sys_destroy_window(HWND window);                                 // "DestroyWindow"
// Wide or narrow form by IsWindowUnicode. A 0 value is an error only when the
// last-error code says so.
ErrorBlock *sys_get_window_long_ptr(HWND window, int index, LONG_PTR *value);  // "GetWindowLongPtr"
// Pointer-sized (SetWindowLongPtr). Clears the last-error code first, since 0
// is also a valid previous value. "SetWindowLong", reported with the code.
ErrorBlock *sys_set_window_long(HWND window, int index, LONG_PTR value, LONG_PTR *previous);
ErrorBlock *sys_get_parent(HWND window, HWND *parent);  // "GetParent"; top level is success
ErrorBlock *sys_register_class(const WNDCLASSA *window_class, ATOM *atom);  // "RegisterClass"
ErrorBlock *sys_get_dlg_item(HWND dialog, int id, HWND *item);              // "GetDlgItem"
ErrorBlock *sys_screen_to_client(HWND window, POINT *point);                // "ScreenToClient"
ErrorBlock *sys_set_focus(HWND window, HWND *previous);                     // "SetFocus"
ErrorBlock *sys_get_message(MSG *msg, HWND window, UINT first, UINT last,
                            BOOL *result);  // "GetMessage" (fails on -1)

ErrorBlock *sys_enum_resource_names(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc,
                                    LONG_PTR param);  // "EnumResourceNames"

// ---------------------------------------------------------------- GDI
// Fixed 25, no system sentence.
ErrorBlock *sys_create_enh_metafile(HDC reference, LPCSTR file, const RECT *frame,
                                    LPCSTR description, HDC *dc);          // "CreateEnhMetaFile"
ErrorBlock *sys_close_enh_metafile(HDC dc, HENHMETAFILE *metafile);        // "CloseEnhMetaFile"
ErrorBlock *sys_delete_enh_metafile(HENHMETAFILE metafile);                // "DeleteEnhMetaFile"
ErrorBlock *sys_move_to_ex(HDC dc, int x, int y, POINT *previous);         // "MoveToEx"
ErrorBlock *sys_set_bk_mode(HDC dc, int mode, int *previous);              // "SetBkMode"
ErrorBlock *sys_select_object(HDC dc, HGDIOBJ object, HGDIOBJ *previous);  // "SelectObject"
ErrorBlock *sys_delete_object(HGDIOBJ object);                             // "DeleteObject"
// Drawing the drag outlines. The created objects come back null on failure.
ErrorBlock *sys_get_dc(HWND window, HDC *dc);                                  // "GetDC"
ErrorBlock *sys_release_dc(HWND window, HDC dc);                               // "ReleaseDC"
ErrorBlock *sys_create_pen(int style, int width, COLORREF colour, HPEN *pen);  // "CreatePen"
ErrorBlock *sys_create_bitmap(int width, int height, UINT planes, UINT bits_per_pixel,
                              const void *bits, HBITMAP *bitmap);     // "CreateBitmap"
ErrorBlock *sys_create_pattern_brush(HBITMAP bitmap, HBRUSH *brush);  // "CreatePatternBrush"
ErrorBlock *sys_create_compatible_dc(HDC dc, HDC *memory);            // "CreateCompatibleDC"
// DIB_RGB_COLORS; *bits points at the pixels while the bitmap lives.
ErrorBlock *sys_create_dib_section(HDC dc, const BITMAPINFO *info, void **bits,
                                   HBITMAP *bitmap);                          // "CreateDIBSection"
ErrorBlock *sys_set_rop2(HDC dc, int mode, int *previous);                    // "SetROP2"
ErrorBlock *sys_rectangle(HDC dc, int left, int top, int right, int bottom);  // "Rectangle"
ErrorBlock *sys_unrealize_object(HGDIOBJ object);                             // "UnrealizeObject"
ErrorBlock *sys_set_brush_org_ex(HDC dc, int x, int y, POINT *previous);      // "SetBrushOrgEx"
ErrorBlock *sys_pat_blt(HDC dc, int x, int y, int width, int height, DWORD rop);  // "PatBlt"
// Fixed 25 with the extra text " - Error".
ErrorBlock *sys_intersect_clip_rect(HDC dc, int left, int top, int right, int bottom,
                                    int *result);  // "IntersectClipRect"
// With the system's code.
ErrorBlock *sys_realize_palette(HDC dc, UINT *count);                        // "RealizePalette"
ErrorBlock *sys_set_map_mode(HDC dc, int mode, int *previous);               // "SetMapMode"
ErrorBlock *sys_set_viewport_org_ex(HDC dc, int x, int y, POINT *previous);  // "SetViewportOrgEx"
ErrorBlock *sys_set_window_org_ex(HDC dc, int x, int y, POINT *previous);    // "SetWindowOrgEx"

// ---------------------------------------------------------------- never fail
UINT sys_drag_query_file(HDROP drop, UINT index, char *buffer, UINT size);
BOOL sys_drag_query_point(HDROP drop, POINT *point);
void sys_drag_finish(HDROP drop);
HWND sys_child_window_from_point(HWND window, POINT point);
int sys_set_scroll_info(HWND window, int bar, const SCROLLINFO *info, BOOL redraw);
void sys_post_quit_message(int exit_code);
HGDIOBJ sys_get_stock_object(int index);  // the stock objects always exist
// On failure the whole record comes back zero.
void sys_get_scroll_info(HWND window, int bar, SCROLLINFO *info);

#endif
