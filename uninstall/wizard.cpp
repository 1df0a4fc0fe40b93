#include "uninstall/wizard.h"

#include <cstring>

#include "services/sys_win32.h"
#include "uninstall/ids.h"
#include "uninstall/script.h"
#include "uninstall/sysremove.h"

namespace {

const char CLASS_NAME[] = "Uninstall";
const char CAPTION[] = "Uninstall";

HINSTANCE program_instance;
HWND main_window;          // from template "Uninstall"; null until created
HWND current_page;         // the page now shown; null when none
PageHandler page_handler;  // of the current page; null when none
// Set while a page (or the final drain of the queue) runs its loop.
bool page_open;

enum PageOutcome { OUTCOME_CONTINUE, OUTCOME_BACK };
PageOutcome page_outcome;

// Every way out. Once the script has run, what it deferred is handed to the
// temporary copy however the program ends (the last page's OK, or its close
// box answered Yes); before that nothing is deferred and nothing starts.
[[noreturn]] void end_program() {
  launch_cleanup_copy();
  ExitProcess(0);
}

LRESULT CALLBACK class_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window == main_window && main_window) {
    // The main window lives until the process ends; nothing to undo.
    if (message == WM_DESTROY) return 0;
    if (message == WM_CLOSE) confirm_stop(window);
    return DefDlgProcA(window, message, wparam, lparam);
  }
  if (window == current_page && page_handler) return page_handler(window, message, wparam, lparam);
  return DefDlgProcA(window, message, wparam, lparam);
}

// What a page does for a command from one of its controls.
enum PageAction {
  ACTION_CONTINUE,  // end the page, going on
  ACTION_BACK,      // end the page, going back
  ACTION_ASK_STOP,  // ask the stop question; the page stays
};
struct PageCommand {
  int id;  // control id; 0 ends a table
  PageAction action;
};

// Only a real control's command counts: one with a null control handle (a
// posted imitation, or the dialog manager's Escape on a page without Cancel)
// goes to default processing, as does everything else.
LRESULT handle_page_message(const PageCommand *commands, HWND page, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  if (message == WM_COMMAND && lparam != 0) {
    for (const PageCommand *command = commands; command->id; ++command) {
      if (command->id != LOWORD(wparam)) continue;
      if (command->action == ACTION_ASK_STOP) {
        confirm_stop(page);
      } else {
        end_page();
        page_outcome = command->action == ACTION_BACK ? OUTCOME_BACK : OUTCOME_CONTINUE;
      }
      return 0;
    }
  }
  return DefDlgProcA(page, message, wparam, lparam);
}

LRESULT first_page(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  static const PageCommand commands[] = {
      {IDOK, ACTION_CONTINUE}, {IDCANCEL, ACTION_ASK_STOP}, {0, ACTION_CONTINUE}};
  return handle_page_message(commands, page, message, wparam, lparam);
}

LRESULT second_page(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  static const PageCommand commands[] = {{IDOK, ACTION_CONTINUE},
                                         {ID_PROMPT2_BACK, ACTION_BACK},
                                         {IDCANCEL, ACTION_ASK_STOP},
                                         {0, ACTION_CONTINUE}};
  return handle_page_message(commands, page, message, wparam, lparam);
}

LRESULT last_page(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  static const PageCommand commands[] = {{IDOK, ACTION_CONTINUE}, {0, ACTION_CONTINUE}};
  return handle_page_message(commands, page, message, wparam, lparam);
}

// The window that does keyboard navigation for a message: the first of the
// window and its parents that is one of ours (the page for its controls, else
// the main window). Null for a window of no dialog of ours.
HWND navigating_dialog(HWND window) {
  while (window) {
    LONG_PTR procedure = 0;
    sys_get_window_long_ptr(window, GWLP_WNDPROC, &procedure);
    if (procedure == reinterpret_cast<LONG_PTR>(class_procedure)) return window;
    HWND parent = nullptr;
    if (sys_get_parent(window, &parent)) return nullptr;
    window = parent;
  }
  return nullptr;
}

ErrorBlock *register_window_class(HINSTANCE instance) {
  WNDCLASSA window_class = {};
  window_class.style = 0;
  window_class.lpfnWndProc = class_procedure;
  // The dialog manager keeps its own data in these, so templates may name
  // the class.
  window_class.cbWndExtra = DLGWINDOWEXTRA;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, "!Uninstall");
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window_class.lpszClassName = CLASS_NAME;
  ATOM atom = 0;
  return sys_register_class(&window_class, &atom);
}

void run_wizard(int argc, char **argv) {
  do {
    // Nothing is removed unless the user has seen both pages and gone on: a
    // page that cannot be shown ends the program with the script untouched.
    if (show_page("PROMPT1", first_page, ID_PROMPT1_TEXT1,
                  "This program will remove Brellwick's Zarir from your computer", "", ""))
      return;
    page_outcome = OUTCOME_CONTINUE;
    if (show_page("PROMPT2", second_page, ID_PROMPT2_TEXT1, "You are now ready to remove Zarir.",
                  "Click on Continue to commence.", ""))
      return;
  } while (page_outcome == OUTCOME_BACK);
  if (argc >= 2) process_uninstall_script(argv[1]);
  show_page("PROMPT3", last_page, ID_PROMPT3_TEXT1, "", "The removal of Zarir is now complete.",
            "Click on OK to finish this program");
}

}  // namespace

ErrorBlock *show_page(const char *template_name, PageHandler handler, int first_text_id,
                      const char *text1, const char *text2, const char *text3) {
  HWND page = nullptr;
  ErrorBlock *e =
      sys_create_dialog_param(program_instance, template_name, main_window, nullptr, 0, &page);
  if (e) return e;
  current_page = page;
  page_handler = handler;
  page_open = true;
  const char *texts[] = {text1, text2, text3};
  for (int i = 0; i < 3; ++i) SetDlgItemTextA(page, first_text_id + i, texts[i]);
  HWND first = nullptr;
  if (!sys_get_dlg_item(page, IDOK, &first)) sys_set_focus(first, nullptr);
  run_page_loop();
  return nullptr;
}

void end_page() {
  if (current_page) sys_destroy_window(current_page);
  current_page = nullptr;
  page_handler = nullptr;
  page_open = false;
  // The loop notices the end only with its next message; make sure there is
  // one even when nothing on screen needs repainting.
  PostMessageA(main_window, WM_NULL, 0, 0);
}

void confirm_stop(HWND owner) {
  if (MessageBoxA(owner, "Do you want to stop uninstallation?", CAPTION,
                  MB_ICONQUESTION | MB_YESNO) == IDYES)
    sys_post_quit_message(0);
}

void run_page_loop() {
  for (;;) {
    MSG message;
    BOOL result = 0;
    // A queue that cannot be read will never end the page: stop here.
    if (sys_get_message(&message, nullptr, 0, 0, &result)) end_program();
    if (message.message == WM_QUIT) {
      if (page_open) end_program();
      return;
    }
    if (!page_open) return;
    HWND dialog = navigating_dialog(message.hwnd);
    if (dialog && IsDialogMessageA(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void uninstall_main(HINSTANCE instance, int argc, char **argv, int show_command) {
  program_instance = instance;
  // "-u" alone is the deferred mode with nothing to delete, never a script
  // of that name in whatever the current directory is.
  if (argc >= 2 && lstrcmpiA(argv[1], "-u") == 0) {
    delete_deferred(argc - 2, argv + 2);
    ExitProcess(0);
  }
  char own[UNINSTALL_PATH_BYTES];
  if (!sys_get_module_file_name(own, sizeof own)) uninstall_record_own_path(own);

  if (register_window_class(instance)) {
    MessageBoxA(nullptr, "Failed to register Uninstall class", CAPTION, MB_ICONERROR | MB_OK);
  } else if (!sys_create_dialog_param(instance, CLASS_NAME, nullptr, nullptr, 0, &main_window)) {
    ShowWindow(main_window, show_command);
    run_wizard(argc, argv);
  }
  launch_cleanup_copy();
  // Let what is still queued run, then the quit message ends the program.
  sys_post_quit_message(0);
  page_open = true;
  run_page_loop();
  end_program();
}
