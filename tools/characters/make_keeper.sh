#!/usr/bin/env bash
# Makes the demo's keeper (game/characters/keeper/) with Blender: mesh,
# skeleton, clips and texture. See tools/characters/make_keeper.py and
# docs/content-pipeline.md. Arguments go to make_keeper.py.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/common.sh"

ensure_packages "${ENGINE_PACKAGES[@]}" "${CONTENT_PACKAGES[@]}"
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
fi
# The sprite tool converts the texture into the DDS the engine reads.
cmake --build "$BUILD_DIR" --target sprite

blender -b --factory-startup -P "$ROOT/tools/characters/make_keeper.py" -- \
  --sprite-tool "$BUILD_DIR/bin/sprite" "$@"
