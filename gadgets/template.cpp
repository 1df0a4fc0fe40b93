#include "gadgets/template.h"

#include "gadgets/abx.h"
#include "services/sys_win32.h"
#include "toolkit/task.h"
#include "toolkit/winproc.h"

namespace {

// The system colour COLOR_BTNFACE as a class brush is its index + 1.
HBRUSH button_face_brush() { return reinterpret_cast<HBRUSH>((INT_PTR)(COLOR_BTNFACE + 1)); }

}  // namespace

ErrorBlock *templates_init() {
  HINSTANCE instance = task_instance();
  WNDCLASSA task_class = {};
  task_class.style = CS_DBLCLKS;
  task_class.lpfnWndProc = winproc;
  // Dialogs made from templates keep the dialog manager's words here; their
  // size depends on the pointer size.
  task_class.cbWndExtra = DLGWINDOWEXTRA;
  task_class.hInstance = instance;
  task_class.hIcon = LoadIconA(instance, task_icon_name());
  task_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  task_class.hbrBackground = button_face_brush();
  task_class.lpszClassName = TEMPLATE_TASK_CLASS;
  if (ErrorBlock *e = sys_register_class(&task_class, nullptr)) return e;

  WNDCLASSA gadget_class = {};
  gadget_class.style = CS_DBLCLKS;
  gadget_class.lpfnWndProc = abx_window_proc;
  gadget_class.cbWndExtra = sizeof(LONG_PTR);
  gadget_class.hInstance = instance;
  gadget_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  gadget_class.hbrBackground = button_face_brush();
  gadget_class.lpszClassName = TEMPLATE_GADGET_CLASS;
  return sys_register_class(&gadget_class, nullptr);
}
