# Shared by the scripts: where things are, and installing what is missing.
# Sourced, not run.

ZARIR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZARIR_JOBS=$(nproc 2>/dev/null || echo 2)

# Every Debian package the build, the tests, the benchmarks and the demo use.
ZARIR_PACKAGES=(
  cmake ninja-build make g++ clang libclang-rt-14-dev clang-format
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb xauth x11-utils xdotool imagemagick nsis
  googletest libgtest-dev libbenchmark-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev
  inkscape librsvg2-bin nodejs python3 python3-numpy python3-pil time bc
  fp-utils dpkg-dev lintian ccache
)

# Installs the packages that are not installed yet; apt-get update runs only
# when something is missing, so a ready machine is not touched.
zarir_install_missing() {
  local missing=()
  local p
  for p in "${ZARIR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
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
