// The uninstaller's entry: the command line split by the C run-time, with
// quotes removed, goes to the wizard.
#include <windows.h>

#include <cstdlib>

#include "uninstall/wizard.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  uninstall_main(instance, __argc, __argv, show_command);
}
