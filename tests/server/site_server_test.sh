#!/usr/bin/env bash
# The server scripts on a site's own server, named by libpq's variables, with an
# administrator that is not the project's: they create the database, the application
# role and its rights, apply every migration once (a second run changes nothing), load
# the demo data only when asked, and bring an older schema (an earlier package) up to date.
. "$(dirname "$0")/../../scripts/common.sh"

dir=$(mktemp -d)
trap '"$ROOT_DIR/tests/support/private-server.sh" stop "$dir"; rm -rf "$dir"' EXIT
chmod 755 "$dir"
# ports of its own, apart from other tests' private servers running beside it
port=$(TAVRO_PRIVATE_PG_PORT=55500 "$ROOT_DIR/tests/support/private-server.sh" start "$dir")
export PGHOST=127.0.0.1 PGPORT="$port" PGUSER=tavro_probe
unset PGDATABASE PGSERVICE
q() { "$PG_BIN/psql" -X -qtA -d "$1" -c "$2"; }
files=$(ls "$ROOT_DIR"/server/migrations/[0-9][0-9][0-9]_*.sql | wc -l)

# a new database, without the demo data
"$ROOT_DIR/server/apply.sh" --create site 2>/dev/null
[ "$(q site "select count(*) from public.schema_migration")" = "$files" ] || die "not every migration recorded"
[ "$(q site "select count(*) from pg_roles where rolname = 'tavro_user'")" = 1 ] || die "no application role"
[ "$(q site "select has_table_privilege('tavro_user', 'tavro_mat.conferencia_fisica_oc', 'select')")" = t ] ||
    die "the application role has no rights"
[ "$(q site "select count(*) from tavro_mat.material")" = 0 ] || die "demo data loaded unasked"

# again: nothing to do; then the demo data, asked for
"$ROOT_DIR/server/apply.sh" --create site 2>/dev/null
[ "$(q site "select count(*) from public.schema_migration")" = "$files" ] || die "a migration recorded twice"
"$ROOT_DIR/server/apply.sh" --demo site 2>/dev/null
[ "$(q site "select count(*) > 0 from tavro_mat.material")" = t ] || die "demo data not loaded when asked"

# an earlier package's schema (its last migration missing), then this package's scripts
older="$dir/older"
mkdir -p "$older"
cp -r "$ROOT_DIR/server" "$older/server"
cp -r "$ROOT_DIR/scripts" "$older/scripts"
last=$(ls "$older"/server/migrations/[0-9][0-9][0-9]_*.sql | tail -n 1)
rm "$last"
"$older/server/apply.sh" --create upgraded 2>/dev/null
[ "$(q upgraded "select count(*) from public.schema_migration")" = "$((files - 1))" ] || die "the older schema is not older"
"$ROOT_DIR/server/apply.sh" upgraded 2>/dev/null
[ "$(q upgraded "select count(*) from public.schema_migration")" = "$files" ] || die "the upgrade left a migration out"
echo "site server: created, re-run, demo on request, upgraded ($files migrations) as $PGUSER on port $port"
