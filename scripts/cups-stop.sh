#!/usr/bin/env bash
# Stops the private print server by the pid it recorded and removes its folder.
. "$(dirname "$0")/common.sh"

CUPS_STATE_FILE="$LOCAL_DIR/cups.env"
[ -f "$CUPS_STATE_FILE" ] || exit 0
# shellcheck disable=SC1090
. "$CUPS_STATE_FILE"
if [ -n "${TAVRO_CUPS_PID:-}" ] && kill -0 "$TAVRO_CUPS_PID" 2>/dev/null; then
    kill "$TAVRO_CUPS_PID"
    for _ in $(seq 1 50); do kill -0 "$TAVRO_CUPS_PID" 2>/dev/null || break; sleep 0.1; done
fi
[ -n "${TAVRO_CUPS_BASE:-}" ] && rm -rf "$TAVRO_CUPS_BASE"
rm -f "$CUPS_STATE_FILE"
log "private print server stopped"
