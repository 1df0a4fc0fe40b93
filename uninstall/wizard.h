// The uninstaller's start-up and its wizard: a main window with three pages
// shown one after another inside it, talking to the system's dialog manager
// directly. The uninstall script runs between the second and third page.
#ifndef ZARIR_UNINSTALL_WIZARD_H
#define ZARIR_UNINSTALL_WIZARD_H

#include <windows.h>

#include "services/error.h"

// A page's message handler: sees every message of the page window.
typedef LRESULT (*PageHandler)(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

// The whole program. argv[0] is the program, arguments follow with their
// quotes removed: "-u" (with the paths to delete, if any) selects the
// deferred deletion, otherwise argv[1] (if any) is the uninstall script.
// Never returns: the process ends with exit code 0 on every way out.
[[noreturn]] void uninstall_main(HINSTANCE instance, int argc, char **argv, int show_command);

// Creates the page from its template inside the main window, fills its three
// static texts (ids first_text_id onwards), focuses control 1 and runs the
// page's message loop until the page ends. Returns the error of the page's
// creation (nothing is shown then), or null.
ErrorBlock *show_page(const char *template_name, PageHandler handler, int first_text_id,
                      const char *text1, const char *text2, const char *text3);
// Destroys the current page and lets its loop return.
void end_page();
// Asks "Do you want to stop uninstallation?"; Yes ends the program (exit 0)
// as soon as the running loop sees it, handing what the script deferred to
// the temporary copy if the script has run.
void confirm_stop(HWND owner);
// The nested message loop of a page (and of the final drain): dispatches with
// dialog keyboard navigation until the page ends; a quit message while a page
// is open ends the program with exit code 0 (starting the temporary copy for
// what the script deferred, if anything).
void run_page_loop();

#endif
