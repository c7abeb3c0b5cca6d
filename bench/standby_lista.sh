#!/usr/bin/env bash
# The workspace's purchase list read on a streaming standby beside its primary: a private
# pair (scripts/standby-start.sh, loopback ports) with the demo data and BENCH_ORDERS
# (default 100,000) older orders; the list's statement for company 101 and the last week
# through psql, median of 7 on each server, and how far the standby's replay is behind.
# Everything is removed at the end.
. "$(dirname "$0")/../scripts/common.sh"
query=$("$ROOT_DIR/build/bench/bench_workspace" --print-sql 2>/dev/null)
[ -n "$query" ] || die "build the benchmarks first (scripts/build.sh bench_workspace)"
start=$(date -d '-6 days' +%Y-%m-%d) end=$(date +%Y-%m-%d)
query=${query//:DATA_INICIO/\'$start\'}
query=${query//:DATA_FIM/\'$end\'}
query=${query//:CODIGO_EMPRESA/101}
for flag in AGUARDANDO LIBERADO CONFERENCIA CONFERIDO CONCLUIDO; do query=${query//:$flag/1}; done

dir=$(mktemp -d "${TMPDIR:-/tmp}/tavro-standby.XXXXXX")
chmod 755 "$dir" # the servers run as the database system's user
trap '"$ROOT_DIR/scripts/standby-start.sh" --stop "$dir/pair"; rm -rf "$dir"' EXIT
out=$("$ROOT_DIR/scripts/standby-start.sh" "$dir/pair")
primary=$(sed -n 's/.*PRIMARY=\([0-9]*\).*/\1/p' <<<"$out")
standby=$(sed -n 's/.*STANDBY=\([0-9]*\).*/\1/p' <<<"$out")
PGHOST=127.0.0.1 PGPORT=$primary PGUSER=tavro_probe "$ROOT_DIR/server/apply.sh" --create --demo site >/dev/null 2>&1 \
    || die "the schema could not be applied"
"$PG_BIN/psql" -X -q -h 127.0.0.1 -p "$primary" -U tavro_probe -d site -v orders="${BENCH_ORDERS:-100000}" \
    -f "$ROOT_DIR/server/demo/large.sql" >/dev/null
"$PG_BIN/psql" -X -q -h 127.0.0.1 -p "$primary" -U tavro_probe -d site -c "vacuum analyze" >/dev/null

median() {
    local port=$1 times=()
    for _ in 1 2 3 4 5 6 7; do
        times+=("$("$PG_BIN/psql" -X -q -h 127.0.0.1 -p "$port" -U demo -d site -c '\timing on' -c "$query" 2>&1 |
            sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p')")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 4p
}
rows=$("$PG_BIN/psql" -X -qtA -h 127.0.0.1 -p "$primary" -U demo -d site -c "select count(*) from ($query) l")
echo "purchase list of company 101, last week ($rows rows), ${BENCH_ORDERS:-100000} older orders:"
echo "  on the primary: $(median "$primary") ms"
echo "  on the standby: $(median "$standby") ms"
"$PG_BIN/psql" -X -qtA -h 127.0.0.1 -p "$primary" -U tavro_probe -d site \
    -c "select 'standby replay behind the primary: ' || coalesce(replay_lag::text, '0 (caught up)') ||
               ', ' || pg_wal_lsn_diff(pg_current_wal_lsn(), replay_lsn) || ' bytes of WAL'
          from pg_stat_replication"
