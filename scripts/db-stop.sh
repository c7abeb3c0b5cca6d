#!/usr/bin/env bash
# Stops the private PostgreSQL instance by the pid it recorded, and removes its folder
# when called with --purge.
. "$(dirname "$0")/common.sh"

if ! db_is_running; then
    log "private database is not running"
else
    pid=$(head -n 1 "$TAVRO_PG_DATA/postmaster.pid")
    kill -INT "$pid"                       # fast shutdown: ends sessions, checkpoints
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && die "server $pid did not stop"
    log "private database stopped"
fi
if [ "${1:-}" = "--purge" ] && load_db_env; then
    rm -rf "$TAVRO_PG_BASE" "$DB_STATE_FILE"
    log "private database removed"
fi
