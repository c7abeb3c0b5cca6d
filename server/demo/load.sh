#!/usr/bin/env bash
# Loads the demo data into a database that has the schema (server/apply.sh).
#   server/demo/load.sh DBNAME
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../scripts/common.sh"
db="${1:?usage: load.sh DBNAME}"
[ -n "${PGHOST:-}" ] || load_db_env || die "the private database is not running"
psql_admin -d postgres -f "$here/roles.sql" >/dev/null
psql_admin -d "$db" --single-transaction -f "$here/functions.sql" -f "$here/demo.sql" -f "$here/labels.sql" >/dev/null
log "demo data loaded into $db"
