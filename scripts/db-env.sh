#!/usr/bin/env bash
# Prints the environment that reaches the private database, for eval or for psql:
#   eval "$(scripts/db-env.sh)"; psql -U demo tavro
. "$(dirname "$0")/common.sh"
load_db_env || die "the private database is not running (scripts/db-start.sh)"
echo "export PGHOST='$PGHOST' PGPORT='$PGPORT' PGDATABASE='$DB_NAME'"
