#!/usr/bin/env bash
# Fails over the pair made by scripts/standby-start.sh: promotes the standby, then brings
# the old primary back as the new primary's synchronous standby without manual repair
# (stopped if it still runs, rewound with pg_rewind to the new timeline, following through
# a slot of its own).
#   scripts/standby-promote.sh DIR
# Prints "PRIMARY=port STANDBY=port" once the old primary streams again.
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/standby-common.sh"
dir=$(absolute_dir "${1:?usage: standby-promote.sh DIR}")

if [ -e "$dir/b/standby.signal" ]; then new=b old=a; else new=a old=b; fi
[ -e "$dir/$new/standby.signal" ] || die "no standby in $dir"
newPort=$(port_of "$new")
oldPort=$(port_of "$old")

# Never two primaries: the old one stops (if it still runs) before the standby is promoted.
run_pg "$PG_BIN/pg_ctl" -D "$dir/$old" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
run_pg "$PG_BIN/pg_ctl" -D "$dir/$new" -w -t 60 promote >/dev/null || die "the standby was not promoted"
# pg_rewind reads the new timeline from the new primary's control file.
psql_node "$newPort" -c "checkpoint" >/dev/null
psql_node "$newPort" -c "select pg_create_physical_replication_slot('$old')
                         where not exists (select 1 from pg_replication_slots where slot_name = '$old')" >/dev/null
run_pg "$PG_BIN/pg_rewind" -D "$dir/$old" --source-server="host=127.0.0.1 port=$newPort user=$ADMIN dbname=postgres" \
    >"$dir/rewind.log" 2>&1 || { cat "$dir/rewind.log" >&2; die "pg_rewind failed"; }
follow "$old" "$new" "$newPort" "$oldPort"
start_node "$old"
wait_streaming "$newPort" "$old"
echo "PRIMARY=$newPort STANDBY=$oldPort"
