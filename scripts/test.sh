#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs to run the tests: packages, build, the
# private database, a template database for the tests, the private print server, then
# ctest.
#   scripts/test.sh [ctest arguments...]      e.g. scripts/test.sh -R tst_query
#   TAVRO_SANITIZE=1 TAVRO_BUILD_DIR=build-asan scripts/test.sh   the suite under ASan/UBSan
. "$(dirname "$0")/common.sh"

"$ROOT_DIR/scripts/install-deps.sh"
"$ROOT_DIR/scripts/build.sh"
TAVRO_PG_FSYNC=off "$ROOT_DIR/scripts/db-start.sh"
load_db_env
# Raw queues of the printing system are tested on a private print server.
"$ROOT_DIR/scripts/cups-start.sh"
# shellcheck disable=SC1091
. "$LOCAL_DIR/cups.env"
export CUPS_SERVER

# The tests copy this template: schema and demo data as of now.
template="tavro_test_template"
log "building $template"
psql_admin -d postgres -c "drop database if exists $template with (force)"
psql_admin -d postgres -c "create database $template"
"$ROOT_DIR/server/apply.sh" "$template"
"$ROOT_DIR/server/demo/load.sh" "$template" 2>/dev/null

export QT_QPA_PLATFORM=offscreen TAVRO_TEST_TEMPLATE="$template"
if [ "${TAVRO_SANITIZE:-0}" = 1 ]; then
    # Any report of the sanitizers fails the test that caused it.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0:strict_string_checks=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}"
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
