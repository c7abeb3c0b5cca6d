#!/usr/bin/env bash
# Prints how long the demo data and the large data set take to load into a new
# database on the private instance.
#   bench/load_data.sh [orders]      (default 1000000; the database is dropped afterwards
#                                     unless BENCH_KEEP=1)
. "$(dirname "$0")/../scripts/common.sh"
orders="${1:-1000000}"
"$ROOT_DIR/scripts/db-start.sh" --no-demo >/dev/null
load_db_env
db="bench_large"
psql_admin -d postgres -c "drop database if exists $db with (force)"
psql_admin -d postgres -c "create database $db"
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'psql_admin -d postgres -c "drop database if exists $db with (force)"' EXIT

seconds() { date +%s.%N; }
t0=$(seconds)
"$ROOT_DIR/server/apply.sh" "$db"
t1=$(seconds)
"$ROOT_DIR/server/demo/load.sh" "$db" 2>/dev/null
t2=$(seconds)
psql_admin -d "$db" -v orders="$orders" -f "$ROOT_DIR/server/demo/large.sql" >/dev/null
t3=$(seconds)
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%6.2f", b - a }'; }
echo "schema:          $(elapsed "$t0" "$t1") s"
echo "demo data:       $(elapsed "$t1" "$t2") s"
echo "large data set:  $(elapsed "$t2" "$t3") s  ($orders purchase orders)"
psql_admin -d "$db" -tAc "select 'rows: ' || (select count(*) from tavro_mat.ordem_compra) || ' orders, '
                                  || (select count(*) from tavro_mat.item_ordem_compra) || ' order items, '
                                  || (select count(*) from tavro_mat.conferencia_fisica_oc) || ' checks, '
                                  || (select count(*) from tavro_mat.item_conferencia_fisica_oc) || ' check items'"
