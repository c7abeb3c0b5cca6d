#!/usr/bin/env bash
# A private primary and its synchronous streaming standby, on loopback ports of their own,
# for trying failover on one machine (never the project's shared server).
#   scripts/standby-start.sh DIR          makes DIR/a (primary) and DIR/b (standby) and starts them
#   scripts/standby-start.sh --stop DIR   stops both (immediately)
# Prints "PRIMARY=port STANDBY=port" once the standby streams and a commit waits for it.
# The primary keeps a replication slot for the standby, commits wait for the standby's
# flush (synchronous_commit = on, any one standby), and both keep the hints pg_rewind needs
# to bring a failed primary back as a standby (scripts/standby-promote.sh).
# Administrator: tavro_probe, trusted on loopback (a trial pair: never for a site's data);
# the module's roles come with
# server/apply.sh (PGHOST=127.0.0.1 PGPORT=<primary> PGUSER=tavro_probe).
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/standby-common.sh"

if [ "${1:-}" = "--stop" ]; then
    dir=$(absolute_dir "${2:?usage: standby-start.sh --stop DIR}")
    for node in a b; do
        [ -d "$dir/$node" ] && run_pg "$PG_BIN/pg_ctl" -D "$dir/$node" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    done
    exit 0
fi
mkdir -p "${1:?usage: standby-start.sh DIR | --stop DIR}"
dir=$(absolute_dir "$1")
# The servers' sockets in a folder of their own that nobody else enters: both trust their
# local administrator.
mkdir -p "$dir/sock"
chmod 700 "$dir/sock"
[ "$(id -u)" -eq 0 ] && chown postgres: "$dir" "$dir/sock"
[ -e "$dir/a" ] && die "$dir/a exists: stop the pair and remove the folder first"

primary=$(free_port "${TAVRO_STANDBY_PORT:-55600}")
run_pg "$PG_BIN/initdb" -D "$dir/a" -U "$ADMIN" -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; die "initdb failed"; }
node_settings a "$primary" >>"$dir/a/postgresql.conf"
echo "host replication $ADMIN 127.0.0.1/32 trust" >>"$dir/a/pg_hba.conf"
start_node a
psql_node "$primary" -c "select pg_create_physical_replication_slot('b')" >/dev/null

standby=$(free_port "$((primary + 1))")
run_pg "$PG_BIN/pg_basebackup" -h 127.0.0.1 -p "$primary" -U "$ADMIN" -D "$dir/b" -S b -X stream >/dev/null \
    || die "pg_basebackup failed"
follow b a "$primary" "$standby"
start_node b
wait_streaming "$primary" b
echo "PRIMARY=$primary STANDBY=$standby"
