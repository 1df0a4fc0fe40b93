// libFuzzer target for the messages file reader and the token expansion
// (services/messages.h). The input is a capacity (2 bytes), a text to expand
// (up to the first NUL or 1023 bytes) and a messages file (the rest), loaded
// twice so the second copy's tokens lose to the first. Any bytes must give a
// store or an error, never a crash, an overrun, a leak or a hang, and the
// expanded text must stay below its capacity, terminated.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  int capacity = input.ConsumeIntegralInRange<int>(1, 1024);
  std::string text = input.ConsumeRandomLengthString(1023);
  std::vector<char> file = input.ConsumeRemainingBytes<char>();

  messages_init();  // frees the previous input's store
  messages_load_memory(file.data(), (int64_t)file.size());
  messages_load_memory(file.data(), (int64_t)file.size());

  // The buffer is exactly capacity bytes, so ASan sees any write past it.
  std::vector<char> buffer((size_t)capacity);
  size_t length = strnlen(text.c_str(), (size_t)capacity - 1);
  memcpy(buffer.data(), text.data(), length);
  buffer[length] = '\0';
  messages_expand(buffer.data(), capacity);
  if (strnlen(buffer.data(), (size_t)capacity) >= (size_t)capacity) {
    fprintf(stderr, "fuzz_messages: the expansion reached its capacity (%d)\n", capacity);
    abort();
  }
  messages_lookup(text.c_str());
  // The store stays until the next input's messages_init frees it: a store
  // left empty would be a block of no bytes, whose anchor points just past
  // it, which LeakSanitizer cannot tell from a lost block.
  return 0;
}
