# Shared by the scripts: where things are, and installing what is missing.
# Sourced, not run.

ZARIR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZARIR_JOBS=$(nproc 2>/dev/null || echo 2)

# Every Debian package the build, the tests, the benchmarks and the demo use.
ZARIR_PACKAGES=(
  cmake ninja-build make g++ clang libclang-rt-14-dev clang-format
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb xauth x11-utils xdotool imagemagick
  googletest libgtest-dev libbenchmark-dev
  inkscape librsvg2-bin nodejs python3 python3-numpy python3-pil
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
