#!/usr/bin/env bash
# A throw-away PostgreSQL server for tests that must stop or freeze a server: never the
# project's shared one. Listens on loopback and on a socket in the given folder only.
#   private-server.sh start DIR   prints the port once the server accepts connections
#   private-server.sh stop DIR
set -euo pipefail
PG_BIN="${TAVRO_PG_BIN:-/usr/lib/postgresql/15/bin}"
cmd=$1 dir=$2
run_pg() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
start)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    run_pg "$PG_BIN/initdb" -D "$dir/data" -U tavro_probe -A trust -N >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; exit 1; }
    port=${TAVRO_PRIVATE_PG_PORT:-55400}
    while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
fsync = off
max_connections = 10
shared_buffers = 16MB
CONF
    run_pg "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null \
        || { cat "$dir/server.log" >&2; exit 1; }
    echo "$port"
    ;;
stop)
    run_pg "$PG_BIN/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    ;;
esac
