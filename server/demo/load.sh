#!/usr/bin/env bash
# Loads the demo data into a database that has the schema (server/apply.sh), on the
# server libpq's variables name (as server/apply.sh does).
#   server/demo/load.sh DBNAME
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../scripts/common.sh"
db="${1:?usage: load.sh DBNAME}"
use_site_server
psql_site -d postgres -f "$here/roles.sql" >/dev/null
psql_site -d "$db" --single-transaction -f "$here/functions.sql" -f "$here/demo.sql" -f "$here/labels.sql" >/dev/null
log "demo data loaded into $db"
