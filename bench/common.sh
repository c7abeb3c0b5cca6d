# Shared by the benchmark scripts: the project's helpers and the private instance, started.
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
"$ROOT_DIR/scripts/db-start.sh" --no-demo >/dev/null
load_db_env

# The label benchmarks' database (BENCH_LABELS_DB, default bench_labels): made once with
# the demo data, brought up to date on every run; its name in $db.
use_labels_db() {
    db="${BENCH_LABELS_DB:-bench_labels}"
    if ! psql_admin -d postgres -tAc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
        psql_admin -d postgres -c "create database $db"
        "$ROOT_DIR/server/apply.sh" "$db"
        "$ROOT_DIR/server/demo/load.sh" "$db" 2>/dev/null
    else
        "$ROOT_DIR/server/apply.sh" "$db"
    fi
}

# Stops with a clear message unless the benchmark program was built.
require_program() {
    [ -x "$ROOT_DIR/build/bench/$1" ] || die "build the benchmarks first (scripts/build.sh $1)"
}
