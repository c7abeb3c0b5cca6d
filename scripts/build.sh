#!/usr/bin/env bash
# Configures (once) and builds the project with Ninja and ccache.
# Usage: scripts/build.sh [ninja targets...]   Environment: TAVRO_SANITIZE=1 for ASan/UBSan.
. "$(dirname "$0")/common.sh"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    args=(-G Ninja -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${TAVRO_BUILD_TYPE:-RelWithDebInfo}")
    command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    [ "${TAVRO_SANITIZE:-0}" = 1 ] && args+=(-DTAVRO_SANITIZE=ON)
    cmake "${args[@]}" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" -- "$@"
