/*
 * Turns a shell drop into per-file offers. drop_files reads the drop point and finds the control
 * under it. It converts the point to units in one PointerBlock and hands each path to drop_file
 * with its own copy. drop_file asks the window's first drop query handler. Only when that claims
 * the file does it call the first drop load handler, then the first drop done handler, and it
 * reports the first error itself.
 */
#include "toolkit/drop.h"

#include "services/filetype.h"
#include "services/stream.h"
#include "services/sys_win32.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/task.h"

namespace {

intptr_t word(HWND window) { return reinterpret_cast<intptr_t>(window); }

// The first entry of a kind for the window, copied; false when it has none.
bool first_entry(int32_t kind, HWND window, HandlerEntry *found) {
  // With first_only set, at most one entry is copied, so a count above zero means one was found.
  return handlers_walk(kind, HANDLER_ANY, word(window), HANDLER_ANY, true,
                       [&](const HandlerEntry &entry) {
                         *found = entry;
                         return true;
                       }) > 0;
}

}  // namespace

int32_t drop_file(const char *path, HWND window, PointerBlock *drop) {
  int32_t type = fs_file_type(path);
  FileInfo info;
  // Only a successful info call that says directory adds FILE_TYPE_DIRECTORY to the type from
  // fs_file_type.
  if (!fs_info(path, &info) && info.kind == FS_KIND_DIRECTORY) type |= FILE_TYPE_DIRECTORY;
  HandlerEntry query;
  // A window with no query handler ignores the file silently.
  if (!first_entry(EV_DROP_QUERY, window, &query)) return 1;
  int32_t claimed = 0;
  ErrorBlock *e = handler_as<EV_DROP_QUERY>(query)(path, type, drop, query.user, &claimed);
  if (!e && claimed) {
    HandlerEntry load;
    if (first_entry(EV_DROP_LOAD, window, &load)) {
      e = handler_as<EV_DROP_LOAD>(load)(path, type, load.user, 0);
      HandlerEntry done;
      if (!e && first_entry(EV_DROP_DONE, window, &done))
        e = handler_as<EV_DROP_DONE>(done)(done.user);
    }
  }
  if (e) error_report(e);
  return 1;
}

void drop_files(HWND window, HDROP drop) {
  POINT at = {0, 0};
  sys_drag_query_point(drop, &at);
  HWND child = sys_child_window_from_point(window, at);
  // -1 when the point is over the window itself rather than over a child control.
  int32_t icon = child && child != window ? GetDlgCtrlID(child) : -1;
  ClientToScreen(window, &at);
  PointerBlock block = {px_to_units_x(at.x), screen_y_to_units(at.y), 0, window, icon};
  UINT count = sys_drag_query_file(drop, 0xFFFFFFFF, nullptr, 0);
  // A handler may destroy the window. The remaining files are then skipped, but the drop is still
  // finished.
  for (UINT i = 0; i < count && IsWindow(window); i++) {
    char path[260];
    // A longer path would come back cut, naming another file: it is refused.
    if (sys_drag_query_file(drop, i, nullptr, 0) >= sizeof path) {
      error_report(error_raise(ERR_MAX_STRING));
      continue;
    }
    sys_drag_query_file(drop, i, path, sizeof path);
    // Each file gets a fresh copy, so a handler's changes to the block do not reach the next file.
    PointerBlock copy = block;
    drop_file(path, window, &copy);
  }
  sys_drag_finish(drop);
}
