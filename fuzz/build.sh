#!/usr/bin/env bash
# Builds the BMP reader's fuzz target with clang's libFuzzer, AddressSanitizer
# and UBSan into build/fuzz/bin/fuzz_bmp and prints its path. A build of its
# own: the main builds use g++, which has no libFuzzer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZARIR_FUZZ=ON -DZARIR_TESTS=OFF \
  >/dev/null
cmake --build "$root/build/fuzz" --target fuzz_bmp >&2
echo "$root/build/fuzz/bin/fuzz_bmp"
