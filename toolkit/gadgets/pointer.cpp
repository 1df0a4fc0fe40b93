/*
 * Keeps the pointer shapes and a busy count in one file-level state and sets the system cursor
 * from them. pointers_load must fill the three shapes before anything here shows them. busy_push
 * and busy_pop move the count, and busy_setcursor reshows the busy or help shape while the count
 * is above zero.
 */
#include "toolkit/gadgets/pointer.h"

#include "toolkit/task.h"

namespace {

struct PointerState {
  HCURSOR normal;
  HCURSOR busy;
  HCURSOR help;
  int32_t busy_count;
  bool help_mode;
};

PointerState pointers;

// pointer_set's system shapes by number; null where the number is not one.
const char *system_shape(int32_t number) {
  switch (number) {
    case 0:
      return IDC_ARROW;
    case 2:
      return IDC_APPSTARTING;
    case 3:
      return IDC_CROSS;
    case 4:
      return IDC_HELP;
    case 5:
      return IDC_IBEAM;
    case 6:
      return IDC_ICON;
    case 7:
      return IDC_NO;
    case 8:
      return IDC_SIZE;
    case 9:
      return IDC_SIZEALL;
    case 10:
      return IDC_SIZENESW;
    case 11:
      return IDC_SIZENS;
    case 12:
      return IDC_SIZENWSE;
    case 13:
      return IDC_SIZEWE;
    case 14:
      return IDC_UPARROW;
    case 15:
      return IDC_WAIT;
    default:
      return nullptr;
  }
}

// In help mode the help shape stands in for the busy one.
void show_busy_shape() { SetCursor(pointers.help_mode ? pointers.help : pointers.busy); }

}  // namespace

ErrorBlock *pointers_load() {
  pointers.normal = LoadCursorA(nullptr, IDC_ARROW);
  pointers.busy = LoadCursorA(nullptr, IDC_WAIT);
  pointers.help = LoadCursorA(nullptr, IDC_HELP);
  return nullptr;
}

void busy_push() {
  pointers.busy_count++;
  show_busy_shape();
}

void busy_pop() {
  // An unmatched pop keeps the count at 0, and every pop at 0 shows the normal shape again.
  if (pointers.busy_count > 0) pointers.busy_count--;
  if (pointers.busy_count == 0) SetCursor(pointers.normal);
}

int32_t busy_count() { return pointers.busy_count; }

bool help_mode_set(bool on) {
  bool was = pointers.help_mode;
  pointers.help_mode = on;
  return was;
}

bool busy_setcursor() {
  if (pointers.busy_count <= 0) return false;
  show_busy_shape();
  return true;
}

ErrorBlock *pointer_set(int32_t number, const char *name, HMODULE module) {
  HCURSOR shape = nullptr;
  switch (number) {
    // Returns before SetCursor, so the current shape stays.
    case POINTER_NONE:
      return nullptr;
    case POINTER_HIDE:
      break;
    case POINTER_PROGRAM:
      shape = LoadCursorA(task_instance(), name);
      break;
    case POINTER_RESOURCE:
      shape = LoadCursorA(module ? module : task_instance(), name);
      break;
    default:
      // A number with no system shape, such as 17, leaves shape null, so SetCursor hides the
      // pointer.
      if (const char *id = system_shape(number)) shape = LoadCursorA(nullptr, id);
      break;
  }
  SetCursor(shape);
  return nullptr;
}

int32_t key_query(int32_t code) {
  // GetKeyState is negative while the key is down.
  if (code == -1) return GetKeyState(VK_SHIFT) < 0 ? 1 : 0;
  if (code == -2) return GetKeyState(VK_CONTROL) < 0 ? 1 : 0;
  return -1;
}
