#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs the module: packages, build,
# the private database with the demo data, then the host launcher with the checking
# workspace. Arguments are passed to the host launcher (see host/ --help).
. "$(dirname "$0")/common.sh"

"$ROOT_DIR/scripts/install-deps.sh"
"$ROOT_DIR/scripts/build.sh"
"$ROOT_DIR/scripts/db-start.sh"
load_db_env

launcher="$BUILD_DIR/host/conferencia-host"
if [ ! -x "$launcher" ]; then
    log "the private database is ready with the demo data:"
    log "  eval \"\$(scripts/db-env.sh)\"; psql -U $DB_APP_USER"
    log "the host launcher that opens the workspace is not built yet"
    exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    log "no display: running under Xvfb (or use --screenshot FILE with QT_QPA_PLATFORM=offscreen)"
    exec xvfb-run -a "$launcher" "$@"
fi
exec "$launcher" "$@"
