#!/usr/bin/env bash
# Builds a fuzz target (fuzz_bmp, the BMP reader, by default; fuzz_image, the
# decode interface) with clang's libFuzzer, AddressSanitizer and UBSan into
# build/fuzz/bin/ and prints its path. A build of its own: the main builds
# use g++, which has no libFuzzer.
#   fuzz/build.sh [fuzz_bmp|fuzz_image]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-fuzz_bmp}
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZARIR_FUZZ=ON -DZARIR_TESTS=OFF \
  >/dev/null
cmake --build "$root/build/fuzz" --target "$target" >&2
echo "$root/build/fuzz/bin/$target"
