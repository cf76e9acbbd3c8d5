#!/usr/bin/env bash
# Renders the demo's locations with Blender and turns them into game data under
# game/scenes/ (see docs/content-pipeline.md). Arguments go to make_scenes.py:
#   tools/scenes/make_scenes.sh                      # every location
#   tools/scenes/make_scenes.sh --only harbour       # one of them
#   tools/scenes/make_scenes.sh --preview 0.25 --work /tmp/preview
#                                                    # quick look, nothing written to game/
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/common.sh"

ensure_packages "${ENGINE_PACKAGES[@]}" "${CONTENT_PACKAGES[@]}"
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
fi
# The sprite tool converts the pictures; the height-map tool, where the build
# has it, turns the top-down pictures into the walk maps.
targets=(sprite)
if cmake --build "$BUILD_DIR" --target help | grep -q '^heightmap:'; then
  targets+=(heightmap)
fi
cmake --build "$BUILD_DIR" --target "${targets[@]}"

blender -b --factory-startup -P "$ROOT/tools/scenes/make_scenes.py" -- \
  --sprite-tool "$BUILD_DIR/bin/sprite" --heightmap-tool "$BUILD_DIR/bin/heightmap" "$@"
