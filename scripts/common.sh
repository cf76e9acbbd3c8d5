# Shared by ./play and ./test: package checks, configure and build.
# Sourced, not run; expects ROOT to be the repository root.

# Everything the engine, its tools and the demo need at build and run time.
ENGINE_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libpython3.11-dev python3-minimal
  libsdl2-dev libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri xvfb xauth
  libopenal-dev libogg-dev libvorbis-dev libtheora-dev
  swig liblitehtml-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libtinygltf-dev libsquish-dev libstb-dev libdw-dev
)

# What only the tests, fuzzers and benchmarks add; sound-theme-freedesktop
# ships the real Vorbis files the sound tests play, assimp-testmodels and
# assimp-utils the public models (and their converter) the model tests read,
# gdb and elfutils' eu-stack open the crash tests' dumps.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev python3-pytest
  clang libclang-rt-14-dev imagemagick sound-theme-freedesktop
  assimp-testmodels assimp-utils gdb elfutils
)

# What regenerating the demo's rendered pictures, sounds and film adds
# (tools/scenes/make_scenes.sh, tools/media/).
CONTENT_PACKAGES=(blender python3-numpy ffmpeg espeak-ng)

BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"

# Installs the missing packages when running as root; otherwise prints the
# apt-get line that would and stops.
ensure_packages() {
  local missing=() pkg status
  for pkg in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == *"ok installed"* ]] || missing+=("$pkg")
  done
  ((${#missing[@]} == 0)) && return 0
  local line="apt-get install -y --no-install-recommends ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $line
  else
    echo "Missing Debian packages. Install them with:"
    echo "  sudo apt-get update && sudo $line"
    exit 1
  fi
}

# Configures the build folder, or configures it again, so that packages
# installed since (the test libraries after a first ./play) are found.
configure() {
  if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@"
  else
    cmake -S "$ROOT" -B "$BUILD_DIR" > /dev/null
  fi
}

configure_and_build() {
  configure "$@"
  cmake --build "$BUILD_DIR"
}
