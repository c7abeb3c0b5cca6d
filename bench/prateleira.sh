#!/usr/bin/env bash
# Shelf placement on the server: a product with 100 shelves of 100 positions (10,000) and
# 10,000 boxes in the demo data set of bench/etiquetas.sh (BENCH_LABELS_DB, default
# bench_labels); places every box through tavro_pcp.alocar_prateleira and prints the
# median and worst time of a placement, by tenths of the filling, beside the same block
# without its lock. Goal: under 5 ms a placement.
. "$(dirname "$0")/common.sh"
use_labels_db
psql_admin -d "$db" -q -f - <<'SQL'
delete from tavro_pcp.item_prateleira where id_prateleira between 70001 and 70100;
delete from tavro_pcp.prateleira where id_prateleira between 70001 and 70100;
delete from tavro_pcp.lote_entrada where id_lote_entrada between 7000001 and 7010000;
insert into tavro_pcp.prateleira (id_prateleira, numero_prateleira, sequencial_produto, corredor)
select 70000 + s, s, 2, chr(65 + s / 26) from generate_series(1, 100) s;
insert into tavro_pcp.item_prateleira (id_prateleira, ordem)
select 70000 + s, o from generate_series(1, 100) s, generate_series(1, 100) o;
insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso)
select 7000000 + g, 'BENCH' || g, 2, 1 from generate_series(1, 10000) g;
analyze tavro_pcp.item_prateleira;
analyze tavro_pcp.prateleira;
analyze tavro_pcp.lote_entrada;
SQL
# The routine, then the bare block: the same statements without the lock that makes
# placements of one kind of shelf follow one another (a copy of the routine made in the
# session, the lock taken out). Each pass starts from empty positions, after one pass
# that is not counted.
psql_admin -d "$db" -q -t -c "set client_min_messages = notice" -f - <<'SQL'
do $$
declare
    def text := pg_get_functiondef('tavro_pcp.alocar_prateleira(text, numeric, text)'::regprocedure);
begin
    def := regexp_replace(def, 'perform pg_advisory_xact_lock\([^;]*;', '');
    def := replace(def, 'tavro_pcp.alocar_prateleira(', 'pg_temp.alocar_prateleira_sem_trava(');
    execute def;
end $$;

create function pg_temp.mede(sem_trava boolean, relata boolean default true) returns void language plpgsql as $$
declare
    t0 timestamp;
    ms double precision[] := '{}';
    slice double precision[];
    tenth int;
begin
    update tavro_pcp.item_prateleira set id_lote_entrada = null where id_prateleira between 70001 and 70100;
    for i in 1 .. 10000 loop
        t0 := clock_timestamp();
        if sem_trava then
            perform pg_temp.alocar_prateleira_sem_trava('P', 2, 'BENCH' || i);
        else
            perform tavro_pcp.alocar_prateleira('P', 2, 'BENCH' || i);
        end if;
        ms := ms || extract(epoch from clock_timestamp() - t0) * 1000;
    end loop;
    if not relata then
        return;
    end if;
    raise notice '%', case when sem_trava then 'bare block (no lock):' else 'tavro_pcp.alocar_prateleira:' end;
    for tenth in 0 .. 9 loop
        slice := ms[tenth * 1000 + 1 : tenth * 1000 + 1000];
        raise notice '  positions %-% taken: median % ms, worst % ms', tenth * 1000, tenth * 1000 + 999,
            round((select percentile_cont(0.5) within group (order by x) from unnest(slice) x)::numeric, 3),
            round((select max(x) from unnest(slice) x)::numeric, 3);
    end loop;
    raise notice '  all 10,000: median % ms (goal < 5 ms)',
        round((select percentile_cont(0.5) within group (order by x) from unnest(ms) x)::numeric, 3);
end $$;

-- a first pass warms the caches and the positions' indexes; it is not counted
select pg_temp.mede(true, false);
select pg_temp.mede(false);
select pg_temp.mede(true);
SQL
