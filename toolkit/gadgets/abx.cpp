#include "toolkit/gadgets/abx.h"

#include <cstring>

#include "graphics/command.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/paint.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/gadgets/sprites.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/keys.h"
#include "toolkit/press.h"
#include "toolkit/task.h"

namespace {

// Bits of the press word.
enum : uint32_t {
  PRESS_LEFT = 1,
  PRESS_RIGHT = 2,
  PRESS_DOUBLE = 4,
  PRESS_HELD = 8,
  PRESS_INSIDE = 16,
  PRESS_DRAG = 32,
  PRESS_CLICK_AT_PRESS = 64,
  PRESS_DOUBLE_AT_PRESS = 128,
  PRESS_CLICK_AT_RELEASE = 256,
  PRESS_DOUBLE_AT_RELEASE = 512,
  PRESS_REPEAT = 1024,
};

// The command string as the system keeps it, and what the mouse reads of it.
const int kStringBytes = COMMAND_MAX + 1;
const int kPointerChars = 255;

// The auto-repeat ticks every 100 ms; the first repeat after the immediate
// one comes at the sixth tick (about 600 ms), as a held key repeats.
const UINT kRepeatMs = 100;
const int32_t kRepeatDelayTicks = 5;

uint32_t press = 0;
HWND press_window = nullptr;  // the parent of the gadget last pressed

// The running auto-repeat: its parent window, identifier (the gadget's
// control identifier) and countdown.
bool repeat_running = false;
HWND repeat_parent = nullptr;
UINT_PTR repeat_id = 0;
HWND repeat_gadget = nullptr;
int32_t repeat_countdown = 0;

bool held() { return (press & (PRESS_DOUBLE | PRESS_HELD)) != 0; }

uint32_t gadget_flags(HWND gadget) { return static_cast<uint32_t>(GetWindowLongA(gadget, 0)); }

void set_flag(HWND gadget, uint32_t flag, bool on) {
  uint32_t flags = gadget_flags(gadget);
  flags = on ? flags | flag : flags & ~flag;
  SetWindowLongA(gadget, 0, static_cast<LONG>(flags));
}

void repaint(HWND gadget) {
  InvalidateRect(gadget, nullptr, TRUE);
  UpdateWindow(gadget);
}

// The pressed look follows the pointer: in while it is inside.
void update_look(HWND gadget) {
  set_flag(gadget, GADGET_PRESSED, (press & PRESS_INSIDE) != 0);
  repaint(gadget);
}

void read_string(HWND gadget, char *string, int bytes) {
  string[0] = '\0';
  DefWindowProcA(gadget, WM_GETTEXT, static_cast<WPARAM>(bytes), reinterpret_cast<LPARAM>(string));
}

// Arms the reports that the `K` letters ask for.
void read_k_letters(HWND gadget) {
  char string[kStringBytes];
  read_string(gadget, string, sizeof string);
  if (!command_find(string, 'K', string)) return;
  bool at_release = false;
  for (const char *c = string; *c != '\0'; c++) {
    switch (*c) {
      case '1':
        press |= at_release ? PRESS_CLICK_AT_RELEASE : PRESS_CLICK_AT_PRESS;
        break;
      case '2':
        press |= at_release ? PRESS_DOUBLE_AT_RELEASE : PRESS_DOUBLE_AT_PRESS;
        break;
      case 'A':
        press |= PRESS_REPEAT;
        break;
      case 'D':
        press |= PRESS_DRAG;
        break;
      case 'R':
        at_release = true;
        break;
      default:
        break;
    }
  }
}

// Where a mouse message happened, in the toolkit's form, and whether that
// is inside the gadget.
PointerBlock pointer_of(HWND gadget, LPARAM lparam, bool *inside) {
  POINT at = {static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
  RECT client = {0, 0, 0, 0};
  GetClientRect(gadget, &client);
  *inside = at.x >= 0 && at.x < client.right && at.y >= 0 && at.y < client.bottom;
  ClientToScreen(gadget, &at);
  PointerBlock block = {px_to_units_x(at.x), screen_y_to_units(at.y), 0, GetParent(gadget),
                        GetDlgCtrlID(gadget)};
  return block;
}

void report(PointerBlock *block, int32_t buttons) {
  block->buttons = buttons;
  event_click(block->window, block);
}

void stop_repeat() {
  if (!repeat_running) return;
  KillTimer(repeat_parent, repeat_id);
  repeat_running = false;
  repeat_gadget = nullptr;
}

void CALLBACK repeat_tick(HWND parent, UINT, UINT_PTR id, DWORD) {
  if (repeat_countdown > 0) {
    repeat_countdown--;
    return;
  }
  PointerBlock block = {};
  if (ErrorBlock *e = pointer_read(&block)) {
    error_report(e);
    return;
  }
  // Off the gadget the repeat pauses; the timer keeps running.
  if (block.window != parent || block.icon != static_cast<int32_t>(id)) return;
  report(&block, (press & PRESS_LEFT) ? 4 : 1);
}

// After every button change: the old timer goes, and a held button on a
// gadget with `A` starts a new one with an immediate repeat.
void restart_repeat(HWND gadget, PointerBlock *block) {
  stop_repeat();
  if (!(press & PRESS_REPEAT) || !held()) return;
  HWND parent = GetParent(gadget);
  UINT_PTR id = static_cast<UINT_PTR>(GetDlgCtrlID(gadget));
  if (!SetTimer(parent, id, kRepeatMs, repeat_tick)) return;
  repeat_running = true;
  repeat_parent = parent;
  repeat_id = id;
  repeat_gadget = gadget;
  repeat_countdown = kRepeatDelayTicks;
  report(block, (press & PRESS_LEFT) ? 4 : 1);
}

void button_down(HWND gadget, LPARAM lparam, bool left) {
  HWND parent = GetParent(gadget);
  if (ErrorBlock *e = focus_on_click(parent)) error_report(e);
  if (!IsWindow(gadget)) return;
  press_window = parent;
  press = left ? PRESS_LEFT | PRESS_HELD | PRESS_INSIDE : PRESS_RIGHT | PRESS_HELD | PRESS_INSIDE;
  read_k_letters(gadget);
  update_look(gadget);
  SetCapture(gadget);
  bool inside;
  PointerBlock block = pointer_of(gadget, lparam, &inside);
  if (press & PRESS_CLICK_AT_PRESS) {
    press &= ~PRESS_CLICK_AT_PRESS;
    report(&block, left ? 4 : 1);
    // A handler may have deleted the gadget (closing its window).
    if (!IsWindow(gadget)) return;
  }
  restart_repeat(gadget, &block);
}

void double_click(HWND gadget, LPARAM lparam, bool left) {
  if (ErrorBlock *e = focus_on_click(GetParent(gadget))) error_report(e);
  if (!IsWindow(gadget)) return;
  press |= (left ? PRESS_LEFT : PRESS_RIGHT) | PRESS_DOUBLE | PRESS_INSIDE;
  update_look(gadget);
  SetCapture(gadget);
  bool inside;
  PointerBlock block = pointer_of(gadget, lparam, &inside);
  if (press & PRESS_DOUBLE_AT_PRESS) {
    press &= ~PRESS_DOUBLE_AT_PRESS;
    report(&block, left ? 1024 : 256);
    if (!IsWindow(gadget)) return;
  }
  restart_repeat(gadget, &block);
}

void button_up(HWND gadget, LPARAM lparam, bool left) {
  uint32_t copy = press;
  ReleaseCapture();  // runs capture_lost through WM_CAPTURECHANGED
  bool inside;
  PointerBlock block = pointer_of(gadget, lparam, &inside);
  if ((copy & PRESS_CLICK_AT_RELEASE) && inside) {
    press &= ~PRESS_CLICK_AT_RELEASE;
    report(&block, left ? 4 : 1);
    if (!IsWindow(gadget)) return;
  }
  if ((copy & PRESS_DOUBLE_AT_RELEASE) && (copy & PRESS_DOUBLE) && inside) {
    press &= ~PRESS_DOUBLE_AT_RELEASE;
    report(&block, left ? 1024 : 256);
    if (!IsWindow(gadget)) return;
  }
  uint32_t before = press;
  uint32_t ended =
      (left ? PRESS_LEFT : PRESS_RIGHT) | PRESS_DOUBLE | PRESS_HELD | PRESS_INSIDE | PRESS_DRAG;
  press &= ~ended;
  if (press != before) update_look(gadget);
  restart_repeat(gadget, &block);
}

void mouse_move(HWND gadget, LPARAM lparam) {
  bool inside;
  PointerBlock block = pointer_of(gadget, lparam, &inside);
  if (press & PRESS_DRAG) {
    press &= ~PRESS_DRAG;
    report(&block, (press & PRESS_LEFT) ? 64 : 16);
    if (!IsWindow(gadget)) return;
  }
  if (held()) {
    uint32_t now = inside ? press | PRESS_INSIDE : press & ~PRESS_INSIDE;
    if (now != press) {
      press = now;
      update_look(gadget);
    }
  }
  block.buttons = 0;
  event_pointer(block.window, &block);
}

// The press ends without a report. The drag bit goes with the button bits:
// left armed, the next hover would report a drag with no button held.
void capture_lost(HWND gadget) {
  const uint32_t ended = PRESS_LEFT | PRESS_RIGHT | PRESS_DOUBLE | PRESS_HELD | PRESS_INSIDE;
  if (!(press & (ended | PRESS_DRAG))) return;
  bool look = (press & ended) != 0;
  press &= ~(ended | PRESS_DRAG);
  if (look) update_look(gadget);
  stop_repeat();
}

// WM_GETTEXT: the `s` argument as stored (backslashes doubled), cut to the
// buffer; a character below 32 ends the copy but not the count.
LRESULT get_text(HWND gadget, WPARAM size, char *buffer) {
  if (size == 0 || !buffer) return 0;  // no room even for the NUL
  char string[kStringBytes];
  read_string(gadget, string, sizeof string);
  const char *start, *end, *string_end;
  if (!command_locate('s', string, &start, &end, &string_end)) {
    buffer[0] = '\0';
    return 0;
  }
  size_t length = static_cast<size_t>(end - start);
  if (length > size - 1) length = size - 1;
  size_t i = 0;
  for (; i < length && static_cast<unsigned char>(start[i]) >= 32; i++) buffer[i] = start[i];
  buffer[i] = '\0';
  return static_cast<LRESULT>(length);
}

// WM_SETTEXT: the new text, escaped, in place of the `s` argument. The
// escaped text gets only the room the rest of the string leaves in the
// 1024-byte buffer, so a long text is cut rather than run past the buffer.
LRESULT set_text(HWND gadget, const char *text) {
  char string[kStringBytes];
  read_string(gadget, string, sizeof string);
  const char *start, *end, *string_end;
  if (command_locate('s', string, &start, &end, &string_end)) {
    size_t others = static_cast<size_t>(string_end - string) - static_cast<size_t>(end - start);
    char escaped[kStringBytes];
    command_escape(escaped, text ? text : "", sizeof string - others);
    command_replace('s', escaped, string);
  }
  DefWindowProcA(gadget, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(string));
  repaint(gadget);
  return 1;
}

// WM_SETCURSOR over the client area: the cursor resource a `P` argument
// "iname" names (a missing one hides the pointer). False when the string
// names none.
bool set_cursor(HWND gadget) {
  char string[kPointerChars + 1];
  read_string(gadget, string, sizeof string);
  if (!command_find(string, 'P', string) || string[0] != 'i') return false;
  SetCursor(LoadCursorA(task_instance(), string + 1));
  return true;
}

void paint(HWND gadget) {
  if (!GetUpdateRect(gadget, nullptr, FALSE)) return;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(gadget, &ps);
  if (!dc) return;
  RECT client = {0, 0, 0, 0};
  GetClientRect(gadget, &client);
  HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrA(gadget, GWLP_USERDATA));
  gadget_paint(gadget, dc, font, &client, gadget_flags(gadget), sprites_area());
  EndPaint(gadget, &ps);
}

}  // namespace

LRESULT CALLBACK abx_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      if (repeat_gadget == window) stop_repeat();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      set_flag(window, GADGET_FOCUS, message == WM_SETFOCUS);
      repaint(window);
      return 0;
    case WM_ENABLE:
      set_flag(window, GADGET_DISABLED, wparam == 0);
      repaint(window);
      return 0;
    case WM_SETTEXT:
      return set_text(window, reinterpret_cast<const char *>(lparam));
    case WM_GETTEXT:
      return get_text(window, wparam, reinterpret_cast<char *>(lparam));
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_ERASEBKGND:
      if (gadget_erase(window, reinterpret_cast<HDC>(wparam), gadget_flags(window))) return 1;
      break;
    case WM_SETCURSOR:
      if (busy_setcursor()) return 1;
      if (LOWORD(lparam) == HTCLIENT && set_cursor(window)) return 1;
      break;
    case WM_SETFONT:
      SetWindowLongPtrA(window, GWLP_USERDATA, static_cast<LONG_PTR>(wparam));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_DEFPUSHBUTTON;
    case BM_CLICK:
      return 0;
    case BM_SETCHECK:
      set_flag(window, GADGET_SELECTED, wparam == 1);
      repaint(window);
      return 0;
    case WM_MOUSEMOVE:
      mouse_move(window, lparam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      button_down(window, lparam, message == WM_LBUTTONDOWN);
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      double_click(window, lparam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      button_up(window, lparam, message == WM_LBUTTONUP);
      return 0;
    case WM_CAPTURECHANGED:
      capture_lost(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void abx_cancel_press(HWND window) {
  if (press == 0 || window != press_window) return;
  // Releasing first lets the gadget that had the capture drop its pressed
  // look and its timer. A capture that is not one of this window's gadgets
  // (the window's own press, say) is left to its owner.
  HWND captured = GetCapture();
  if (captured && GetParent(captured) == window) ReleaseCapture();
  stop_repeat();
  press = 0;
}

uint32_t abx_press_word() { return press; }
