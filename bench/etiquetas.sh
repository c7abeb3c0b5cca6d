#!/usr/bin/env bash
# Label printing: the software's own cost per label of a template layout (query, fill,
# send) to a local raw TCP printer and to a file, median and worst of 1,000 labels, beside
# the layout's SQL run bare; then two label runs printing straight to the same printer at
# once (1,000 labels together), checked for interleaving. Runs on a database with the demo
# data (BENCH_LABELS_DB, default bench_labels), made once.
. "$(dirname "$0")/../scripts/common.sh"
db="${BENCH_LABELS_DB:-bench_labels}"
"$ROOT_DIR/scripts/db-start.sh" --no-demo >/dev/null
load_db_env
if ! psql_admin -d postgres -tAc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    psql_admin -d postgres -c "create database $db"
    "$ROOT_DIR/server/apply.sh" "$db"
    "$ROOT_DIR/server/demo/load.sh" "$db" 2>/dev/null
else
    "$ROOT_DIR/server/apply.sh" "$db"
fi
[ -x "$ROOT_DIR/build/bench/bench_etiquetas" ] || die "build the benchmarks first (scripts/build.sh bench_etiquetas)"
BENCH_LABELS_DB="$db" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT_DIR/build/bench/bench_etiquetas"
