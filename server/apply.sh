#!/usr/bin/env bash
# Brings a database up to date: roles, numbered migrations (each applied once, in
# order, recorded in public.schema_migration), then routines, views and grants, which
# are written to be re-applied every time.
#   server/apply.sh [--create] [--demo] DBNAME
# The server and its administrator come from libpq's variables (PGHOST, PGPORT, PGUSER,
# PGSERVICE, PGPASSFILE, PGSSLMODE, ...); the administrator needs the right to create
# roles (and databases, with --create). Without PGHOST or PGSERVICE: the project's private
# instance. --create makes the database when it does not exist; --demo loads the demo
# data afterwards (never on a site's database unless asked).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../scripts/common.sh"
create=0
demo=0
while [ $# -gt 0 ]; do
    case "$1" in
        --create) create=1 ;;
        --demo) demo=1 ;;
        -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --) shift; break ;;
        -*) die "unknown option $1 (server/apply.sh --help)" ;;
        *) break ;;
    esac
    shift
done
db="${1:?usage: apply.sh [--create] [--demo] DBNAME}"
use_site_server

psql_db() { psql_site -d "$db" "$@"; }

if [ "$create" = 1 ] &&
   [ -z "$(psql_site -d postgres -tAc "select 1 from pg_database where datname = '$(printf %s "$db" | sed "s/'/''/g")'")" ]; then
    log "creating database $db"
    psql_site -d postgres -c "create database \"$(printf %s "$db" | sed 's/"/""/g')\"" >/dev/null
fi
psql_site -d postgres -f "$here/roles.sql" >/dev/null
# Dates written as text by the application are day/month/year.
psql_site -d postgres -c "alter database \"$db\" set datestyle = 'ISO, DMY'" >/dev/null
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
if [ "$demo" = 1 ]; then
    "$here/demo/load.sh" "$db"
fi
