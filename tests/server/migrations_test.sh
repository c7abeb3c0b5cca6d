#!/usr/bin/env bash
# Applying the schema twice changes nothing: every migration is recorded once and the
# second run leaves the schema, routines and grants exactly as they were.
. "$(dirname "$0")/../../scripts/common.sh"
load_db_env || die "the private database is not running"

db="t_migrations_$$"
psql_admin -d postgres -c "create database $db"
trap 'psql_admin -d postgres -c "drop database if exists $db with (force)"' EXIT

# The dump's \restrict lines carry a random key of each run: left out of the comparison.
schema() { "$PG_BIN/pg_dump" -s -U "$DB_ADMIN_ROLE" "$db" | grep -v '^\\\(un\)\?restrict '; }

"$ROOT_DIR/server/apply.sh" "$db"
first=$(schema)
"$ROOT_DIR/server/apply.sh" "$db"
second=$(schema)

if [ "$first" != "$second" ]; then
    diff <(echo "$first") <(echo "$second") | head -40
    die "the second run changed the schema"
fi
files=$(ls "$ROOT_DIR"/server/migrations/[0-9][0-9][0-9]_*.sql | wc -l)
recorded=$(psql_admin -d "$db" -tAc "select count(*) from public.schema_migration")
[ "$files" = "$recorded" ] || die "$files migration files but $recorded recorded"
echo "migrations applied twice: schema unchanged, $recorded recorded"
