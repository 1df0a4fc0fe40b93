#include "toolkit/window.h"

#include "services/sys_win32.h"
#include "toolkit/task.h"

namespace {

// Kept program-wide: the record made during WM_CREATE takes its owner from here.
HWND creation_owner = nullptr;

INT_PTR CALLBACK handles_nothing(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

ErrorBlock *window_create(const void *data, HWND *window, HWND owner) {
  creation_owner = owner;
  return sys_create_dialog_indirect(task_instance(), static_cast<LPCDLGTEMPLATEA>(data), owner,
                                    handles_nothing, 0, window);
}

HWND window_creation_owner() { return creation_owner; }
