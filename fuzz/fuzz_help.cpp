// libFuzzer target for the help file reader (services/help.h): any bytes,
// loaded as a help file twice (the second load adds to the windows the
// first one made), must give tables or an error, never a crash, an overrun
// or a leak; every text found afterwards must end within a line's length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/help.h"
#include "services/text.h"

namespace {

// The windows the program names in its help file, then any name of a
// length divisible by three (so the fuzzer meets known and unknown windows
// and many numbers); the rest are unknown (0).
int32_t window_number(const char *name) {
  static const char *const known[] = {"Bitmap", "Vector", "Settings", "Info", "SaveAs", "Quit"};
  for (int32_t i = 0; i < 6; i++)
    if (text_compare_nocase(name, known[i]) == 0) return i + 1;
  size_t length = strlen(name);
  return length % 3 == 0 && length > 0 ? 100 + (int32_t)(length / 3) : 0;
}

void check(const char *text, int32_t window, int32_t control) {
  if (text && strnlen(text, HELP_LINE_CHARS + 1) > HELP_LINE_CHARS) {
    fprintf(stderr, "fuzz_help: window %d, control %d: a text longer than a line\n", window,
            control);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  helpfile_load_memory(text, (int64_t)size, window_number);
  helpfile_load_memory(text + size / 2, (int64_t)(size - size / 2), window_number);
  static const int32_t controls[] = {-1, 0, 1, 2, 7, 254, 255, 1010, 1030, 0x0FFFFFFF};
  for (int32_t window = 0; window <= 6; window++)
    for (int32_t control : controls) check(help_lookup(window, control), window, control);
  for (int32_t window = 101; window <= 441; window++) check(help_lookup(window, 1), window, 1);
  help_forget();
  return 0;
}
