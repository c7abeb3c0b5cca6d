#!/usr/bin/env bash
# A long random walk of a checker's actions on the two counting windows
# (tests/checking/tst_passeio_contagem): random seeds, PASSEIO_STEPS_PER_SEED actions per
# window and seed (default 1000), until PASSEIO_STEPS actions in all (default 50,000).
# Prints each seed with its outcome; a failure with its shrunk list of actions, and the
# line that replays it. Exit status 1 when any walk failed.
#   scripts/build.sh tst_passeio_contagem && bench/passeio.sh
. "$(dirname "$0")/../scripts/common.sh"
program="$BUILD_DIR/tests/checking/tst_passeio_contagem"
[ -x "$program" ] || die "build the test first (scripts/build.sh tst_passeio_contagem)"
total="${PASSEIO_STEPS:-50000}"
per_seed="${PASSEIO_STEPS_PER_SEED:-1000}"

TAVRO_PG_FSYNC=off "$ROOT_DIR/scripts/db-start.sh" >/dev/null
load_db_env
# The walk copies this template: schema and demo data as of now (as scripts/test.sh makes it).
template="tavro_test_template"
psql_admin -d postgres -qc "drop database if exists $template with (force)"
psql_admin -d postgres -qc "create database $template"
"$ROOT_DIR/server/apply.sh" "$template" >/dev/null 2>&1 || die "could not make $template"
"$ROOT_DIR/server/demo/load.sh" "$template" >/dev/null 2>&1
export QT_QPA_PLATFORM=offscreen TAVRO_TEST_TEMPLATE="$template" LC_ALL=C.UTF-8
export QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-1800000}"

done_steps=0 failed=0 seeds=0
start=$(date +%s)
while [ "$done_steps" -lt "$total" ]; do
    seed=$(( (RANDOM << 15 | RANDOM) % 1000000000 ))
    out=$(TAVRO_WALK_SEED=$seed TAVRO_WALK_STEPS=$per_seed "$program" 2>&1)
    status=$?
    seeds=$((seeds + 1))
    done_steps=$((done_steps + 2 * per_seed))
    if [ "$status" -eq 0 ]; then
        printf 'seed %-10s passed (%d actions so far)\n' "$seed" "$done_steps"
    else
        failed=$((failed + 1))
        printf 'seed %-10s FAILED; replay: TAVRO_WALK_SEED=%s TAVRO_WALK_STEPS=%s %s\n' "$seed" "$seed" "$per_seed" "$program"
        printf '%s\n' "$out" | grep -E '^(FAIL|shrunk|  [0-9]+\.)' | sed 's/^/    /'
    fi
done
printf '%d seeds, %d actions, %d failed, %d s\n' "$seeds" "$done_steps" "$failed" "$(( $(date +%s) - start ))"
[ "$failed" -eq 0 ]
