# Shared settings for the project's scripts. Sourced, never run.
set -euo pipefail

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TAVRO_BUILD_DIR:-$ROOT_DIR/build}"
LOCAL_DIR="$ROOT_DIR/.local"          # machine-local state, never committed
DB_STATE_FILE="$LOCAL_DIR/db.env"     # where the running private database lives
PG_BIN="${TAVRO_PG_BIN:-/usr/lib/postgresql/15/bin}"
DB_ADMIN_ROLE="tavro_admin"           # superuser of the private cluster
DB_NAME="${TAVRO_DB_NAME:-tavro}"
DB_APP_USER="${TAVRO_DB_USER:-demo}"

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

log() { printf '[tavro] %s\n' "$*" >&2; }
die() { printf '[tavro] error: %s\n' "$*" >&2; exit 1; }

# Runs a command as root: directly when we are root, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Loads PGHOST/PGPORT of the running private database into the environment.
load_db_env() {
    [ -f "$DB_STATE_FILE" ] || return 1
    # shellcheck disable=SC1090
    . "$DB_STATE_FILE"
    export PGHOST PGPORT TAVRO_PG_DATA TAVRO_PG_BASE
}

db_is_running() {
    load_db_env || return 1
    [ -f "$TAVRO_PG_DATA/postmaster.pid" ] || return 1
    local pid; pid=$(head -n 1 "$TAVRO_PG_DATA/postmaster.pid")
    kill -0 "$pid" 2>/dev/null
}

# The server the server scripts work on: the one libpq's variables name (PGHOST, PGPORT,
# PGSERVICE, ...), as the administrator PGUSER names (libpq's default, the login name,
# without it); with none of them, or when they name it, the project's private instance as
# its superuser.
use_site_server() {
    if [ -z "${PGHOST:-}${PGSERVICE:-}" ]; then
        load_db_env || die "no server given (PGHOST/PGPORT, PGSERVICE) and the private database is not running"
    fi
    # The private instance is always worked on as its own superuser.
    if [ -f "$DB_STATE_FILE" ]; then
        local private_host; private_host=$( . "$DB_STATE_FILE"; echo "$PGHOST" )
        [ "${PGHOST:-}" != "$private_host" ] || export PGUSER="$DB_ADMIN_ROLE"
    fi
    PSQL_BIN="$(command -v psql || echo "$PG_BIN/psql")"
}

# psql as the site server's administrator (use_site_server first); extra arguments are
# passed on.
psql_site() {
    PGOPTIONS="-c client_min_messages=warning" "$PSQL_BIN" -X -q -v ON_ERROR_STOP=1 "$@"
}

# psql as the cluster's superuser; extra arguments are passed on.
psql_admin() {
    PGOPTIONS="-c client_min_messages=warning" "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -U "$DB_ADMIN_ROLE" "$@"
}
