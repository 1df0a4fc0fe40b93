#!/usr/bin/env bash
# Builds fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan into
# build/fuzz/bin/ and prints the path of the last one. A build of its own:
# the main builds use g++, which has no libFuzzer.
#   fuzz/build.sh [TARGET...]     (default fuzz_bmp; "all" for every target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- fuzz_bmp
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZARIR_FUZZ=ON -DZARIR_TESTS=OFF \
  >/dev/null
cmake --build "$root/build/fuzz" -j "${ZARIR_JOBS:-2}" --target "$@" >&2
echo "$root/build/fuzz/bin/${!#}"
