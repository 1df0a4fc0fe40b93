#include "toolkit/winproc.h"

#include "toolkit/broadcast.h"
#include "toolkit/drop.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/help.h"
#include "toolkit/keys.h"
#include "toolkit/menu.h"
#include "toolkit/press.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"
#include "toolkit/window.h"

namespace {

// The result and default words of one call: the system's default procedure
// runs afterwards exactly when one of them is 0 and the other is not.
struct Answer {
  intptr_t result = 1;
  intptr_t deflt = 0;
};

// Every EV_OPEN handler hears that the window moved, changed size or was
// shown, unless the toolkit itself is placing it.
void open_request(const WinMessage *m) {
  int32_t busy = 0;
  if (ErrorBlock *e = scroll_resync(m->window, &busy)) error_report(e);
  if (busy) return;
  OpenBlock open = {};
  if (ErrorBlock *e = window_get_state(m->window, &open.state)) {
    error_report(e);
    return;
  }
  if (open.state.state_flags & STATE_POSITIONING) return;
  open.message = m->message;
  open.lparam = m->lparam;
  open.wparam = m->wparam;
  event_open(m->window, &open);
}

// The pointer as WM_SETCURSOR's handlers get it: where it is, in units, and
// the window under it.
PointerBlock pointer_now(HWND window) {
  POINT at = {0, 0};
  GetCursorPos(&at);
  PointerBlock block = {px_to_units_x(at.x), screen_y_to_units(at.y), 0, window, -1};
  return block;
}

intptr_t command(const WinMessage *m) {
  int code = HIWORD(m->wparam);
  int id = LOWORD(m->wparam);
  if (m->lparam) {
    switch (code) {
      case BN_CLICKED: {
        PointerBlock block = pointer_now(m->window);
        block.buttons = 4;
        block.icon = id;
        event_click(m->window, &block);
        return 0;
      }
      case EN_UPDATE:
        event_edit_change(m->window, id);
        return 0;
      case EN_SETFOCUS:
      case EN_KILLFOCUS:
        event_edit_focus(m->window, id, code == EN_SETFOCUS ? 1 : 0);
        return 0;
      default:
        return 1;
    }
  }
  if (id == IDOK || id == IDCANCEL) {
    // Return or Escape in a window without such a button: the key itself.
    WinMessage key = {m->window, WM_CHAR, static_cast<WPARAM>(id == IDOK ? 13 : 27), 0};
    return key_dispatch(&key, 0);
  }
  if (code != 0) return 1;  // an accelerator: the default procedure's
  menu_chosen(m->window, id);
  return 0;
}

void handle(const WinMessage *m, Answer *a) {
  HWND window = m->window;
  switch (m->message) {
    case WM_CREATE:
      // A toolkit window without its record would ignore its flags,
      // background and scrolling: without one the window is not made.
      if (window_make_record(window)) {
        a->deflt = 1;
        a->result = -1;
      } else {
        a->result = 0;
      }
      break;
    case WM_DESTROY:
    case WM_SETTINGCHANGE:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_INITMENU:
      a->result = 0;
      break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_SHOWWINDOW:
      DefWindowProcA(window, m->message, m->wparam, m->lparam);
      open_request(m);
      a->result = 1;
      break;
    case WM_ACTIVATE:
      event_activate(window, reinterpret_cast<HWND>(m->lparam), LOWORD(m->wparam));
      a->result = 0;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (m->message == WM_KILLFOCUS) {
        if (WindowRecord *record = window_record(window)) record->wheel_x = record->wheel_y = 0;
      }
      event_caret(window, m->message == WM_SETFOCUS ? 1 : 0);
      a->result = 0;
      break;
    case WM_PAINT:
      // Without redraw handlers the default procedure validates the window,
      // or paint messages would come for ever.
      a->result = event_redraw(window) > 0 ? 0 : 1;
      break;
    case WM_CLOSE:
      if (!event_close(window)) {
        window_cancel_pointer(window);
        ShowWindow(window, SW_HIDE);
      }
      a->result = 0;
      break;
    case WM_ERASEBKGND:
      a->deflt = 1;
      a->result = window_erase_background(window, reinterpret_cast<HDC>(m->wparam));
      break;
    case WM_SYSCOLORCHANGE:
      syscolours_changed(window);
      a->result = 1;
      break;
    case WM_FONTCHANGE:
      message_send(MESSAGE_FONTS_CHANGED);
      a->result = 0;
      break;
    case WM_SETCURSOR:
      a->deflt = 1;
      if (busy_setcursor()) {
        a->result = 1;
      } else if (LOWORD(m->lparam) == HTCLIENT) {
        PointerBlock block = pointer_now(window);
        a->result = event_cursor(window, &block);
      } else {
        a->result = 0;
      }
      break;
    case WM_GETMINMAXINFO: {
      // The work area's size in pixels; one too large for the system's
      // numbers is no limit at all, rather than a wrapped-round one.
      WindowRecord *record = window_record(window);
      int32_t width = 0, height = 0;
      if (record && (record->flags & WF_FIT_EXTENT) &&
          units_to_px_x_checked(int64_t{record->extent_x1} - record->extent_x0, &width) &&
          units_to_px_y_checked(int64_t{record->extent_y1} - record->extent_y0, &height)) {
        MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(m->lparam);
        info->ptMaxSize = POINT{width, height};
        info->ptMaxTrackSize = POINT{width, height};
        a->result = 0;
      } else {
        a->result = 1;
      }
      break;
    }
    case WM_SETFONT:
      // Kept in the dialog's user slot for the help popups.
      SetWindowLongPtrA(window, DWLP_USER, static_cast<LONG_PTR>(m->wparam));
      a->result = 0;
      break;
    case WM_HELP:
      help_message(window, reinterpret_cast<const HELPINFO *>(m->lparam));
      a->result = 0;
      break;
    case WM_CONTEXTMENU:
      a->result = help_context_menu(window, reinterpret_cast<HWND>(m->wparam), m->lparam);
      break;
    case WM_DISPLAYCHANGE:
      mode_read();
      message_send(MESSAGE_PALETTE_CHANGED);
      a->result = 1;
      break;
    case WM_NCACTIVATE: {
      a->deflt = 1;
      WindowRecord *record = window_record(window);
      if (record && (record->flags & WF_PANE)) {
        if (HWND parent = GetParent(window)) SendMessageA(parent, WM_NCACTIVATE, m->wparam, 0);
      }
      a->result = 0;
      break;
    }
    case WM_UNICHAR:
      if (m->wparam == UNICODE_NOCHAR) {
        // The system asks whether the window takes Unicode characters: it
        // does (TRUE, not the default procedure's FALSE), and no key is made.
        a->deflt = 1;
        a->result = 1;
        break;
      }
      a->result = key_dispatch(m, 0);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_IME_CHAR:
      a->result = key_dispatch(m, 0);
      break;
    case WM_COMMAND:
      a->result = command(m);
      break;
    case WM_SYSCOMMAND: {
      a->deflt = 1;
      WindowRecord *record = window_record(window);
      bool refused = record && (record->flags & WF_NO_MOVE) && (m->wparam & 0xFFF0) == SC_MOVE;
      a->result = refused ? 1 : 0;
      break;
    }
    case WM_INITMENUPOPUP:
      menu_opened(window, reinterpret_cast<HMENU>(m->wparam), LOWORD(m->lparam));
      a->result = 0;
      break;
    case WM_MENUSELECT:
      menu_highlighted(HIWORD(m->wparam), reinterpret_cast<HMENU>(m->lparam));
      a->result = 0;
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      scroll_bar(window, m->message == WM_VSCROLL, LOWORD(m->wparam));
      a->result = 0;
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      press_message(m);
      a->result = 0;
      break;
    case WM_MOUSEWHEEL:
      a->result = wheel_message(window, m->wparam, m->lparam, false) ? 0 : 1;
      break;
    case WM_MOUSEHWHEEL:
      a->deflt = 1;
      a->result = wheel_message(window, m->wparam, m->lparam, true) ? 1 : 0;
      break;
    case WM_CAPTURECHANGED:
      a->result = press_capture_changed(window);
      break;
    case WM_DROPFILES:
      drop_files(window, reinterpret_cast<HDROP>(m->wparam));
      a->result = 0;
      break;
    case WM_QUERYNEWPALETTE:
      a->deflt = 1;
      a->result = palette_query_new(window);
      break;
    case WM_PALETTECHANGED:
      palette_changed(window, reinterpret_cast<HWND>(m->wparam));
      message_send(MESSAGE_PALETTE_CHANGED);
      a->result = 1;
      break;
    case WM_HOTKEY:
      event_hotkey(window, static_cast<intptr_t>(m->wparam));
      a->result = 0;
      break;
    case WM_APPCOMMAND: {
      a->deflt = 1;
      int32_t high = HIWORD(m->lparam);
      int32_t command_number = static_cast<int16_t>(high & 0x0FFF);
      a->result = event_app_command(window, reinterpret_cast<HWND>(m->wparam), command_number,
                                    high & 0xF000, LOWORD(m->lparam))
                      ? 1
                      : 0;
      break;
    }
  }
}

}  // namespace

LRESULT CALLBACK winproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WinMessage m = {window, message, wparam, lparam};
  Answer a;
  if (!event_raw_hooks(RAW_HOOKS_WINPROC, &m, &a.result, &a.deflt)) handle(&m, &a);
  if ((a.result == 0) == (a.deflt == 0)) return a.result;
  // A handler may have destroyed the window: nothing more is done for it.
  if (!IsWindow(window)) return 0;
  // Dialog navigation moves the focus by asking the dialog for its next
  // control (Tab, and the Alt+letter of a field's label); only the dialog
  // manager knows the answer. Everything else keeps the plain defaults.
  if (message == WM_NEXTDLGCTL)
    return IsWindowUnicode(window) ? DefDlgProcW(window, message, wparam, lparam)
                                   : DefDlgProcA(window, message, wparam, lparam);
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wparam, lparam)
                                 : DefWindowProcA(window, message, wparam, lparam);
}
