#!/usr/bin/env bash
# Brings a database up to date: roles, numbered migrations (each applied once, in
# order, recorded in public.schema_migration), then routines, views and grants, which
# are written to be re-applied every time.
#   server/apply.sh DBNAME        (PGHOST/PGPORT of the private instance, or from .local/db.env)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../scripts/common.sh"
db="${1:?usage: apply.sh DBNAME}"
[ -n "${PGHOST:-}" ] || load_db_env || die "the private database is not running"

psql_db() { psql_admin -d "$db" "$@"; }

psql_admin -d postgres -f "$here/roles.sql" >/dev/null
# Dates written as text by the application are day/month/year.
psql_admin -d postgres -c "alter database \"$db\" set datestyle = 'ISO, DMY'" >/dev/null
psql_db -c "create table if not exists public.schema_migration (
                version    integer primary key,
                name       text not null,
                applied_at timestamp not null default localtimestamp(0))" >/dev/null

applied=$(psql_db -tAc "select coalesce(string_agg(version::text, ' '), '') from public.schema_migration")
for file in "$here"/migrations/[0-9][0-9][0-9]_*.sql; do
    name=$(basename "$file" .sql)
    version=$((10#${name%%_*}))
    case " $applied " in *" $version "*) continue ;; esac
    log "migration $name"
    # The migration and its record commit together, or not at all.
    psql_db --single-transaction -f "$file" \
        -c "insert into public.schema_migration (version, name) values ($version, '$name')" >/dev/null
done

for file in "$here"/routines/*.sql; do
    psql_db --single-transaction -f "$file" >/dev/null
done
psql_db --single-transaction -f "$here/grants.sql" >/dev/null
