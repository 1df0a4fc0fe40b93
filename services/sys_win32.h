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
ErrorBlock *sys_enum_resource_names(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc,
                                    LONG_PTR param);  // "EnumResourceNames"

// ---------------------------------------------------------------- windows
ErrorBlock *sys_get_client_rect(HWND window, RECT *rect);  // "GetClientRect"
ErrorBlock *sys_get_window_rect(HWND window, RECT *rect);  // "GetWindowRect"
ErrorBlock *sys_scroll_window_ex(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip,
                                 HRGN update, RECT *update_rect, UINT flags,
                                 int *result);  // "ScrollWindowEx"
ErrorBlock *sys_get_cursor_pos(POINT *point);   // "GetCursorPos"
ErrorBlock *sys_create_dialog_indirect(HINSTANCE instance, LPCDLGTEMPLATEA dialog_template,
                                       HWND parent, DLGPROC proc, LPARAM param,
                                       HWND *dialog);  // "CreateDialogIndirect"
ErrorBlock *sys_destroy_window(HWND window);           // "DestroyWindow"
ErrorBlock *sys_set_window_text(HWND window, const char *text);  // "SetWindowText"
ErrorBlock *sys_set_window_pos(HWND window, HWND after, int x, int y, int cx, int cy,
                               UINT flags);  // "SetWindowPos"
// Wide or narrow form by IsWindowUnicode. A 0 value is an error only when the
// last-error code says so.
ErrorBlock *sys_get_window_long_ptr(HWND window, int index, LONG_PTR *value);  // "GetWindowLongPtr"
ErrorBlock *sys_get_window_long(HWND window, int index, LONG *value);          // "GetWindowLong"
// Pointer-sized (SetWindowLongPtr). Clears the last-error code first, since 0
// is also a valid previous value. "SetWindowLong", reported with the code.
ErrorBlock *sys_set_window_long(HWND window, int index, LONG_PTR value, LONG_PTR *previous);
ErrorBlock *sys_get_parent(HWND window, HWND *parent);  // "GetParent"; top level is success
ErrorBlock *sys_register_class(const WNDCLASSA *window_class, ATOM *atom);  // "RegisterClass"
ErrorBlock *sys_get_dlg_item(HWND dialog, int id, HWND *item);              // "GetDlgItem"
ErrorBlock *sys_release_capture();                                          // "ReleaseCapture"
ErrorBlock *sys_client_to_screen(HWND window, POINT *point);                // "ClientToScreen"
ErrorBlock *sys_screen_to_client(HWND window, POINT *point);                // "ScreenToClient"
ErrorBlock *sys_set_focus(HWND window, HWND *previous);                     // "SetFocus"
ErrorBlock *sys_get_message(MSG *msg, HWND window, UINT first, UINT last,
                            BOOL *result);  // "GetMessage" (fails on -1)
ErrorBlock *sys_get_message_w(MSG *msg, HWND window, UINT first, UINT last,
                              BOOL *result);                                 // "GetMessageW"
ErrorBlock *sys_set_menu(HWND window, HMENU menu);                           // "SetMenu"
ErrorBlock *sys_load_menu_indirect(const void *menu_template, HMENU *menu);  // "LoadMenuIndirect"

// ---------------------------------------------------------------- GDI
// Fixed 25, no system sentence.
ErrorBlock *sys_create_enh_metafile(HDC reference, LPCSTR file, const RECT *frame,
                                    LPCSTR description, HDC *dc);         // "CreateEnhMetaFile"
ErrorBlock *sys_close_enh_metafile(HDC dc, HENHMETAFILE *metafile);       // "CloseEnhMetaFile"
ErrorBlock *sys_delete_enh_metafile(HENHMETAFILE metafile);               // "DeleteEnhMetaFile"
ErrorBlock *sys_set_window_ext_ex(HDC dc, int x, int y, SIZE *previous);  // "SetWindowExtEx"
ErrorBlock *sys_move_to_ex(HDC dc, int x, int y, POINT *previous);        // "MoveToEx"
ErrorBlock *sys_set_text_align(HDC dc, UINT align, UINT *previous);       // "SetTextAlign"
ErrorBlock *sys_get_text_extent_point32(HDC dc, LPCSTR text, int length,
                                        SIZE *size);                       // "GetTextExtentPoint32"
ErrorBlock *sys_set_bk_mode(HDC dc, int mode, int *previous);              // "SetBkMode"
ErrorBlock *sys_select_object(HDC dc, HGDIOBJ object, HGDIOBJ *previous);  // "SelectObject"
ErrorBlock *sys_get_object(HGDIOBJ object, int size, void *out, int *bytes);  // "GetObject"
ErrorBlock *sys_delete_object(HGDIOBJ object);                                // "DeleteObject"
ErrorBlock *sys_set_text_color(HDC dc, COLORREF colour, COLORREF *previous);  // "SetTextColor"
ErrorBlock *sys_set_bk_color(HDC dc, COLORREF colour, COLORREF *previous);    // "SetBkColor"
ErrorBlock *sys_create_font_indirect(const LOGFONTA *font, HFONT *created);  // "CreateFontIndirect"
// Fixed 25 with the extra text " - Error".
ErrorBlock *sys_intersect_clip_rect(HDC dc, int left, int top, int right, int bottom,
                                    int *result);  // "IntersectClipRect"
// With the system's code.
ErrorBlock *sys_create_dib_section(HDC dc, const BITMAPINFO *info, UINT usage, void **bits,
                                   HANDLE section, DWORD offset,
                                   HBITMAP *bitmap);                         // "CreateDibSection"
ErrorBlock *sys_realize_palette(HDC dc, UINT *count);                        // "RealizePalette"
ErrorBlock *sys_set_map_mode(HDC dc, int mode, int *previous);               // "SetMapMode"
ErrorBlock *sys_set_viewport_org_ex(HDC dc, int x, int y, POINT *previous);  // "SetViewportOrgEx"
ErrorBlock *sys_set_window_org_ex(HDC dc, int x, int y, POINT *previous);    // "SetWindowOrgEx"

// ---------------------------------------------------------------- never fail
void sys_post_quit_message(int exit_code);
UINT sys_drag_query_file(HDROP drop, UINT index, char *buffer, UINT size);
BOOL sys_drag_query_point(HDROP drop, POINT *point);
void sys_drag_finish(HDROP drop);
HWND sys_child_window_from_point(HWND window, POINT point);
// DefWindowProcW for a Unicode window, DefWindowProcA otherwise.
LRESULT sys_def_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
DWORD sys_get_window_thread_process_id(HWND window, DWORD *process);
int sys_get_dlg_ctrl_id(HWND window);
HWND sys_set_capture(HWND window);  // the previous capture window
UINT sys_get_dlg_item_text(HWND dialog, int id, char *buffer, int size);
int sys_set_scroll_info(HWND window, int bar, const SCROLLINFO *info, BOOL redraw);
HMENU sys_get_menu(HWND window);
HMENU sys_get_sub_menu(HMENU menu, int position);
// On failure the whole record comes back zero.
void sys_get_scroll_info(HWND window, int bar, SCROLLINFO *info);

#endif
