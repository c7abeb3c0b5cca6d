# Shared by the standby scripts (sourced after common.sh): DIR is in $dir.
ADMIN=tavro_probe

# The folder as an absolute path (the servers resolve a relative one against their data
# folder); a quote would end the settings' quoted values.
absolute_dir() {
    case "$1" in *"'"*) die "the folder's name may not hold a quote: $1" ;; esac
    (cd "$1" 2>/dev/null && pwd) || die "no folder $1"
}

run_pg() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
    local port=$1
    while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    echo "$port"
}

psql_node() {
    local port=$1
    shift
    "$PG_BIN/psql" -X -qtA -h 127.0.0.1 -p "$port" -U "$ADMIN" -d postgres "$@"
}

# The settings of a node of the pair; the standby's connection to the primary is added by follow.
node_settings() {
    local name=$1 port=$2
    cat <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/sock'
cluster_name = '$name'
max_connections = 200
shared_buffers = 64MB
wal_level = replica
max_wal_senders = 5
max_replication_slots = 5
wal_log_hints = on
# pg_rewind reads back to the last checkpoint both nodes share.
wal_keep_size = '256MB'
hot_standby = on
synchronous_commit = on
synchronous_standby_names = 'ANY 1 (*)'
lc_messages = 'C'
CONF
}

# Makes node $1 a standby of node $2 (at port $3), listening on port $4, through the slot
# named after it.
follow() {
    local node=$1 of=$2 ofPort=$3 port=$4
    sed -i "/^port = /d; /^cluster_name = /d" "$dir/$node/postgresql.conf"
    {
        echo "port = $port"
        echo "cluster_name = '$node'"
        echo "primary_conninfo = 'host=127.0.0.1 port=$ofPort user=$ADMIN application_name=$node'"
        echo "primary_slot_name = '$node'"
    } >>"$dir/$node/postgresql.conf"
    run_pg touch "$dir/$node/standby.signal"
}

start_node() {
    run_pg "$PG_BIN/pg_ctl" -D "$dir/$1" -l "$dir/$1.log" -w -t 60 start >/dev/null \
        || { tail -20 "$dir/$1.log" >&2; die "node $1 did not start"; }
}

port_of() {
    sed -n "s/^port = \([0-9]*\)$/\1/p" "$dir/$1/postgresql.conf" | tail -n 1
}

# Waits until the standby named $2 streams synchronously from the primary at port $1.
wait_streaming() {
    local primary=$1 name=$2
    for _ in $(seq 1 300); do
        [ "$(psql_node "$primary" -c "select count(*) from pg_stat_replication where application_name = '$name'
                                         and state = 'streaming' and sync_state in ('sync', 'quorum')" 2>/dev/null)" = 1 ] && return 0
        sleep 0.1
    done
    die "standby $name does not stream from port $primary"
}
