#!/usr/bin/env bash
# The workspace's purchase list on the large data set: the statement run bare through
# psql (median of 7, with its plan), then the same through the workspace
# (build/bench/bench_workspace). Loads the data set first when it is missing.
. "$(dirname "$0")/../scripts/common.sh"
db="${BENCH_DB:-bench_large}"
"$ROOT_DIR/scripts/db-start.sh" --no-demo >/dev/null
load_db_env
if ! psql_admin -d postgres -tAc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    BENCH_KEEP=1 "$ROOT_DIR/bench/load_data.sh" "${BENCH_ORDERS:-1000000}"
fi
start=$(date -d '-6 days' +%Y-%m-%d) end=$(date +%Y-%m-%d)
# The workspace's statement with the values bound for company 101 and the last week.
query=$("$ROOT_DIR/build/bench/bench_workspace" --print-sql 2>/dev/null)
[ -n "$query" ] || die "build the benchmarks first (scripts/build.sh)"
query=${query//:DATA_INICIO/\'$start\'}
query=${query//:DATA_FIM/\'$end\'}
query=${query//:CODIGO_EMPRESA/101}
for flag in AGUARDANDO LIBERADO CONFERENCIA CONFERIDO CONCLUIDO; do query=${query//:$flag/1}; done

times=()
for _ in 1 2 3 4 5 6 7; do
    t=$("$PG_BIN/psql" -X -q -U demo -d "$db" -c '\timing on' -c "$query" 2>&1 | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p')
    times+=("$t")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 4p)
echo "purchase list through psql (bare):        $median ms"
echo "plan:"
"$PG_BIN/psql" -X -q -U demo -d "$db" -c "explain (analyze, costs off, timing off) $query" \
    | grep -E 'Scan|Index Cond|Loop|Sort|Execution Time|Planning Time' | cut -c1-150 | sed 's/^/    /'
"$ROOT_DIR/build/bench/bench_workspace"
