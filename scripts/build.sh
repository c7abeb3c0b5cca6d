#!/usr/bin/env bash
# Configures (once) and builds the project with Ninja and ccache.
# Usage: scripts/build.sh [ninja targets...]
# Environment: TAVRO_SANITIZE=1 for ASan/UBSan, TAVRO_BUILD_BENCH=OFF to leave out the
# benchmarks, TAVRO_BUILD_DIR for another build folder.
. "$(dirname "$0")/common.sh"

# Precompiled headers are cached when ccache may take their macros and times as they are.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    args=(-G Ninja -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${TAVRO_BUILD_TYPE:-RelWithDebInfo}")
    command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    [ "${TAVRO_SANITIZE:-0}" = 1 ] && args+=(-DTAVRO_SANITIZE=ON)
    [ -n "${TAVRO_BUILD_BENCH:-}" ] && args+=(-DTAVRO_BUILD_BENCH="$TAVRO_BUILD_BENCH")
    cmake "${args[@]}" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" -- "$@"
