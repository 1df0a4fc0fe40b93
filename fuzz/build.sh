#!/usr/bin/env bash
# Builds the BMP reader's fuzz target with clang's libFuzzer, AddressSanitizer
# and UBSan into build/fuzz/fuzz_bmp. A build of its own: the main builds use
# g++, which has no libFuzzer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/fuzz
mkdir -p "$out"
sources=(
  fuzz/fuzz_bmp.cpp formats/bmp.cpp formats/bitmap.cpp gadgets/units.cpp
  services/error.cpp services/errtable.cpp services/memblock.cpp services/messages.cpp
  services/sys.cpp services/text.cpp services/sys_posix.cpp services/stream.cpp
  services/reg.cpp services/filetype.cpp
)
cd "$root"
clang++ -std=c++17 -O1 -g -I"$root" -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -fno-omit-frame-pointer "${sources[@]}" -o "$out/fuzz_bmp"
echo "$out/fuzz_bmp"
