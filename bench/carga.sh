#!/usr/bin/env bash
# Many workstations on one server: makes BENCH_LOAD_DB (default bench_load) anew with the
# demo data, a background of BENCH_ORDERS (default 100,000) older orders and, for each of
# the 20 load companies, 400 approved orders due today with 50 items each; then runs
# build/bench/bench_carga (LOAD_WORKSTATIONS, default 50, for LOAD_SECONDS, default 300;
# LOAD_THINK_MS, a person's pause between actions, default 0: flat out), straight to the
# server and then through PgBouncer (LOAD_VIA=direct|pooler|both, default both; LOAD_POOL
# server connections, default 40; LOAD_IDLE_MS gives a workstation's session back after
# that long without a statement, as the module's [database] sessao_ociosa does).
. "$(dirname "$0")/common.sh"
db="${BENCH_LOAD_DB:-bench_load}"
require_program bench_carga
psql_admin -d postgres -c "drop database if exists $db with (force)" >/dev/null
psql_admin -d postgres -c "create database $db" >/dev/null
"$ROOT_DIR/server/apply.sh" "$db"
"$ROOT_DIR/server/demo/load.sh" "$db" 2>/dev/null
psql_admin -d "$db" -v orders="${BENCH_ORDERS:-100000}" -f "$ROOT_DIR/server/demo/large.sql" >/dev/null
psql_admin -d "$db" -q -f - <<'SQL'
insert into tavro_mat.ordem_compra
       (ano_ordem_compra, numero_ordem_compra, codigo_empresa, codigo_fornecedor, numero_ordem,
        data_emissao, previsao_entrega, aprovado, data_aprovado, redespacho, usuario_criacao, data_criacao)
select extract(year from current_date), 8000000 + g, 101 + g % 20, 20 + g % 6, 'CARGA-' || g,
       current_date - 10, current_date, 'S', current_date - 9, 0, 'demo', current_date - 10
  from generate_series(1, 8000) g;
insert into tavro_mat.item_ordem_compra
       (ano_ordem_compra, numero_ordem_compra, sequencia, codigo_material, quantidade, codigo_unidade_medida, preco_unitario)
select oc.ano_ordem_compra, oc.numero_ordem_compra, k, m.codigo_material, 10 * k, m.codigo_unidade_medida, 1.5
  from tavro_mat.ordem_compra oc
 cross join generate_series(1, 50) k
  join tavro_mat.material m on m.codigo_material = 1001 + (oc.numero_ordem_compra + k) % 14
 where oc.numero_ordem_compra > 8000000;
-- The load companies print material labels with the demo layout, as company 1 does.
insert into tavro_mat.parametro_materiais (codigo_empresa, id_layout_etq_material, dias_futuros_estoque)
select 100 + g, 1, 30 from generate_series(1, 20) g
on conflict do nothing;
vacuum analyze;
SQL
run_direct() {
    echo "== straight to the server"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" BENCH_LOAD_DB="$db" "$ROOT_DIR/build/bench/bench_carga"
}

# PgBouncer in session mode on a loopback port, in front of the server's socket: each
# workstation keeps one server connection for its session (its settings, temporary rows,
# prepared statements and locks are the session's), label runs take theirs while they run.
run_pooled() {
    command -v pgbouncer >/dev/null || die "pgbouncer is not installed (scripts/install-deps.sh)"
    local pool=${LOAD_POOL:-40} dir port
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tavro-pgbouncer.XXXXXX")
    pooler_dir=$dir
    # The pooler stops with the script, however it ends.
    trap '[ -f "$pooler_dir/pgbouncer.pid" ] && kill "$(cat "$pooler_dir/pgbouncer.pid")" 2>/dev/null; rm -rf "$pooler_dir"' EXIT
    port=6432
    while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    cat >"$dir/pgbouncer.ini" <<INI
[databases]
$db = host=$PGHOST port=$PGPORT dbname=$db
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = trust
auth_file = $dir/users.txt
pool_mode = session
default_pool_size = $pool
max_db_connections = $pool
max_client_conn = 2000
query_wait_timeout = 120
; the pooler passes no startup options: standard_conforming_strings is the server's own
; (on, PostgreSQL's default, which the module checks)
ignore_startup_parameters = options,extra_float_digits
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
INI
    echo '"demo" ""' >"$dir/users.txt"
    if [ "$(id -u)" -eq 0 ]; then chown -R postgres: "$dir"; fi
    run_as_db_user pgbouncer -d "$dir/pgbouncer.ini" || die "pgbouncer did not start (see $dir/pgbouncer.log)"
    for _ in $(seq 1 50); do (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
    echo "== through PgBouncer (session mode, at most $pool server connections) on 127.0.0.1:$port"
    local status=0
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" BENCH_LOAD_DB="$db" BENCH_LOAD_HOST=127.0.0.1 BENCH_LOAD_PORT="$port" \
        "$ROOT_DIR/build/bench/bench_carga" || status=$?
    kill "$(cat "$dir/pgbouncer.pid")" 2>/dev/null || true
    rm -rf "$dir"
    return $status
}

run_as_db_user() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "${LOAD_VIA:-both}" in
direct) run_direct ;;
pooler) run_pooled ;;
both) run_direct && run_pooled ;;
*) die "LOAD_VIA is direct, pooler or both" ;;
esac
