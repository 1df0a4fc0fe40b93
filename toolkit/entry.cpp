// The program entry of every program built on the toolkit.
#include <windows.h>

#include <cstdlib>

#include "toolkit/task.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  task_keep_instance(instance);
  app_main(__argc, __argv);
  return 0;
}
