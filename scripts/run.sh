#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs the module: packages, build,
# the private database with the demo data, then the host launcher with the checking
# workspace. Arguments are passed to the host launcher (see host/ --help).
. "$(dirname "$0")/common.sh"

"$ROOT_DIR/scripts/install-deps.sh"
# Only what the run needs: the launcher and the module (tests and benchmarks are built by
# scripts/test.sh and the bench scripts).
"$ROOT_DIR/scripts/build.sh" conferencia-host conferencia
"$ROOT_DIR/scripts/db-start.sh"
load_db_env
# The private database and its demo login, unless the caller names others.
export PGDATABASE="${PGDATABASE:-$DB_NAME}" PGUSER="${PGUSER:-demo}"

launcher="$BUILD_DIR/host/conferencia-host"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    # No screen to open the window on: show it as a picture instead.
    shot="$LOCAL_DIR/workspace.png"
    QT_QPA_PLATFORM=offscreen "$launcher" --screenshot "$shot" "$@" >/dev/null
    log "no display here (DISPLAY is not set): the workspace was opened off screen and saved as $shot"
    log "on a desktop session, scripts/run.sh opens the window itself (--modeless keeps a small ERP window)"
    exit 0
fi
exec "$launcher" "$@"
