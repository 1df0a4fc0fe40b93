# Shared by the scripts: where things are, and installing what is missing.
# Sourced, not run.

ZARIR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZARIR_JOBS=$(nproc 2>/dev/null || echo 2)

# The Debian packages scripts/demo uses: the native and the 64-bit Windows
# compilers, the image libraries, Wine and a virtual screen to run and
# photograph the window.
ZARIR_PACKAGES_DEMO=(
  cmake ninja-build g++ ccache libpng-dev libjpeg62-turbo-dev libgif-dev
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 xvfb x11-utils xdotool imagemagick
)
# Every package the build, the tests, the benchmarks and the packaging use.
ZARIR_PACKAGES=(
  "${ZARIR_PACKAGES_DEMO[@]}"
  make clang libclang-rt-14-dev clang-format
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine xauth nsis fp-utils
  googletest libgtest-dev libbenchmark-dev
  inkscape librsvg2-bin nodejs python3 python3-numpy python3-pil time bc
  dpkg-dev lintian
)

# Installs those of the packages named (every package when none is named)
# that are not installed yet; apt-get update runs only when something is
# missing, so a ready machine is not touched.
zarir_install_missing() {
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${ZARIR_PACKAGES[@]}")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# Configures the build folder dir (when new) and builds in it: the targets
# in ZARIR_TARGETS, or everything. Compilers run through ccache when it is
# there, with the repository as its base folder, so a second clone or a
# second run compiles only what changed.
zarir_configure_and_build() {  # dir, cmake arguments...
  local dir=$1; shift
  local launcher=()
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ZARIR_ROOT}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ZARIR_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$ZARIR_JOBS" ${ZARIR_TARGETS:+--target $ZARIR_TARGETS}
}

# Makes the Wine prefix $WINEPREFIX ready for the tests, once, under a lock so
# that parallel tests do not race: created by wineboot, and with Wine's
# automatic debugger switched off. Otherwise a test program that crashes
# starts the debugger, which waits for ever, and the test hangs until its
# timeout instead of failing at once.
zarir_wine_prepare() {
  local wine=/usr/lib/wine/wine64
  [ -f "$WINEPREFIX/.zarir-prepared" ] && return 0
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.zarir-prepared" ]; then
      [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
      "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /d false /f >/dev/null 2>&1
      /usr/lib/wine/wineserver -w
      touch "$WINEPREFIX/.zarir-prepared"
    fi
  ) 9>"$WINEPREFIX.lock"
}
