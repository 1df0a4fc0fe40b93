/*
 * Keeps at most one About window. about_open builds it from the template, fills its texts and
 * registers its click, close, key and help handlers; about_close takes those registrations off
 * again and then deletes it. The handle in `about` is the shared state. It is set as soon as the
 * window exists, so a failed fill or open is cleaned up through about_close. Link clicks format an
 * address and pass it to `opener`, which tests can swap out.
 */
#include "toolkit/about.h"

#include <shellapi.h>

#include "services/messages.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/handlers.h"
#include "toolkit/window.h"

namespace {

// Non-null from the moment template_create succeeds until about_close starts.
HWND about = nullptr;

// Shown normally: a browser or mail program that the shell starts for the
// link takes the show command, and a hidden one would look like nothing
// happened.
void shell_open(HWND window, const char *target) {
  ShellExecuteA(window, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
}

AboutOpenFn opener = shell_open;

// ABOUT_OK closes the window and each of the three link icons picks a text; any other icon is
// ignored without an error.
ErrorBlock *on_click(HWND window, intptr_t, PointerBlock *pointer) {
  const char *link;
  switch (pointer->icon) {
    case ABOUT_OK:
      return about_close();
    case ABOUT_WEB:
      link = "{WEB}";
      break;
    case ABOUT_EMAIL:
      link = "mailto:{EMAIL}";
      break;
    case ABOUT_HOME:
      link = "{HOME}";
      break;
    default:
      return nullptr;
  }
  char target[256];
  // A formatting error goes back to the click delivery and nothing is opened; the 256-byte buffer
  // bounds the expanded address.
  if (ErrorBlock *e = messages_sprintf(sizeof target, target, "%s", link)) return e;
  // The shell's own answer is not ours to report: the window stays open.
  opener(window, target);
  return nullptr;
}

ErrorBlock *on_close(HWND, intptr_t) { return about_close(); }

ErrorBlock *on_key(HWND, intptr_t, int32_t, int32_t *code) {
  // 27 is Escape. Setting *code to -1 claims the key, so event_key stops offering it to later
  // handlers.
  if (*code != 27) return nullptr;
  *code = -1;
  return about_close();
}

ErrorBlock *fill_and_register(HWND window, int32_t version, const char *version_text,
                              const char *name) {
  // Version 220 gives 220 / 100 = 2 and 220 % 100 = 20, shown as "2.20"; %02d makes 205 read
  // "2.05", not "2.5".
  if (ErrorBlock *e = gadget_text_setf(window, ABOUT_VERSION, "%d.%02d %s", version / 100,
                                       version % 100, version_text ? version_text : ""))
    return e;
  if (ErrorBlock *e = gadget_text_setf(window, ABOUT_NAME, "%s", name ? name : "{NAME}")) return e;
  if (ErrorBlock *e = gadget_text_setf(window, ABOUT_COPY, "%s", "{COPY}")) return e;
  if (ErrorBlock *e = gadget_text_setf(window, ABOUT_AUTHOR, "%s", "{AUTHOR}")) return e;
  if (ErrorBlock *e = register_click(on_click, window, 0)) return e;
  if (ErrorBlock *e = register_close(on_close, window, 0)) return e;
  if (ErrorBlock *e = register_key(on_key, window, 0)) return e;
  return register_help(nullptr, window, ABOUT_TEMPLATE);
}

}  // namespace

ErrorBlock *about_open(HWND parent, int32_t version, const char *version_text, const char *name) {
  // When the window is already open it is only brought to the front, and the new arguments are not
  // applied.
  if (about) return window_front(about, 0, nullptr);
  HWND window = nullptr;
  ErrorBlock *e = template_create(ABOUT_TEMPLATE, "{ABOUT}", parent, &window);
  if (!e) {
    // Recorded before filling, so a failure from here on is undone by about_close rather than by a
    // bare delete.
    about = window;
    e = fill_and_register(window, version, version_text, name);
  }
  if (!e) e = window_open_centred(window, 0);
  if (!e) {
    HWND ok = GetDlgItem(window, ABOUT_OK);
    // Falls back to the window itself when the template has no OK control.
    SetFocus(ok ? ok : window);
    return nullptr;
  }
  // Nothing half-made stays behind: the handlers that were registered go
  // with the window.
  if (about) {
    about_close();
  } else if (window) {
    // Creation failed but still gave back a window; no handler was registered for it, so it is
    // deleted directly.
    window_delete(window);
  }
  return e;
}

ErrorBlock *about_close() {
  if (!about) return nullptr;
  HWND window = about;
  // Cleared first, so a second about_close from inside the teardown returns at once.
  about = nullptr;
  deregister_click(on_click, window, 0);
  deregister_close(on_close, window, 0);
  deregister_key(on_key, window, 0);
  deregister_help(nullptr, window, ABOUT_TEMPLATE);
  window_delete(window);
  return nullptr;
}

HWND about_window() { return about; }

void about_replace_opener(AboutOpenFn replacement) {
  // A null replacement restores the shell's "open" verb.
  opener = replacement ? replacement : shell_open;
}
