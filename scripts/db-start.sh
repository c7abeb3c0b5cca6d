#!/usr/bin/env bash
# Starts the project's private PostgreSQL instance (idempotent) and creates the
# database with the schema and demo data when it does not exist yet.
#   scripts/db-start.sh            start, create and load the demo data if needed
#   scripts/db-start.sh --no-demo  start and create the schema only
# The data lives under a folder made with mktemp in the system temporary folder; the
# server listens on a private Unix socket and on a loopback port. Its location is
# recorded in .local/db.env for the other scripts and the tests.
. "$(dirname "$0")/common.sh"

load_demo=1
[ "${1:-}" = "--no-demo" ] && load_demo=0

# The cluster runs as "postgres" when we are root (initdb refuses root), else as us.
run_pg() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
    local port=${TAVRO_PG_PORT:-54329}
    while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    echo "$port"
}

if ! db_is_running; then
    [ -x "$PG_BIN/initdb" ] || die "PostgreSQL 15 is not installed (run scripts/install-deps.sh)"
    base=$(mktemp -d "${TMPDIR:-/tmp}/tavro-pg.XXXXXX")
    data="$base/data" sock="$base/sock"
    mkdir -p "$sock"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$base" "$sock"; fi
    chmod 700 "$base"
    [ "$(id -u)" -eq 0 ] && chmod 711 "$base"   # root reaches the socket, others do not list it
    port=$(free_port)
    log "initialising private cluster in $data"
    run_pg "$PG_BIN/initdb" -D "$data" -U "$DB_ADMIN_ROLE" -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=scram-sha-256 >"$base/initdb.log" 2>&1 \
        || { cat "$base/initdb.log" >&2; die "initdb failed"; }
    cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$sock'
unix_socket_permissions = 0700
timezone = '$(cat /etc/timezone 2>/dev/null || echo UTC)'
lc_messages = 'C'
datestyle = 'ISO, DMY'
max_connections = 200
shared_buffers = 128MB
# Storage is solid-state or cached: index lookups cost little more than reading in order,
# which keeps the workspace's list looking each order's release and check up by index.
random_page_cost = 1.1
fsync = ${TAVRO_PG_FSYNC:-on}
synchronous_commit = ${TAVRO_PG_FSYNC:-on}
full_page_writes = ${TAVRO_PG_FSYNC:-on}
CONF
    run_pg "$PG_BIN/pg_ctl" -D "$data" -l "$base/server.log" -w -t 60 start >/dev/null \
        || { cat "$base/server.log" >&2; die "the private database did not start"; }
    mkdir -p "$LOCAL_DIR"
    cat >"$DB_STATE_FILE" <<STATE
PGHOST=$sock
PGPORT=$port
TAVRO_PG_DATA=$data
TAVRO_PG_BASE=$base
STATE
    log "private database running (socket $sock, port $port)"
fi
load_db_env

if ! psql_admin -d postgres -tAc "select 1 from pg_database where datname = '$DB_NAME'" | grep -q 1; then
    log "creating database $DB_NAME"
    psql_admin -d postgres -c "create database $DB_NAME"
    "$ROOT_DIR/server/apply.sh" "$DB_NAME"
    if [ $load_demo = 1 ]; then
        "$ROOT_DIR/server/demo/load.sh" "$DB_NAME"
    fi
else
    "$ROOT_DIR/server/apply.sh" "$DB_NAME"   # brings an existing database up to date
fi
