#!/usr/bin/env bash
# Starts the project's private print server (idempotent): a scheduler of the printing
# system of its own, listening only on a Unix socket under a folder made with mktemp, with
# no queue of its own. Tests add raw queues to it; clients find it through CUPS_SERVER,
# recorded in .local/cups.env. The machine's own print server, if any, is left alone.
. "$(dirname "$0")/common.sh"

CUPS_STATE_FILE="$LOCAL_DIR/cups.env"

cups_is_running() {
    [ -f "$CUPS_STATE_FILE" ] || return 1
    # shellcheck disable=SC1090
    . "$CUPS_STATE_FILE"
    [ -n "${TAVRO_CUPS_PID:-}" ] && kill -0 "$TAVRO_CUPS_PID" 2>/dev/null && [ -S "$CUPS_SERVER" ]
}

if cups_is_running; then
    exit 0
fi
[ -x /usr/sbin/cupsd ] || die "the print server is not installed (run scripts/install-deps.sh)"
base=$(mktemp -d "${TMPDIR:-/tmp}/tavro-cups.XXXXXX")
mkdir -p "$base"/{spool/temp,log,cache,state}
chmod 755 "$base"
if [ "$(id -u)" -eq 0 ]; then
    user=lp group=lp                # jobs' programs never run as root
    chown -R lp:lp "$base/spool" "$base/cache"
else
    user=$(id -un) group=$(id -gn)
fi
cat >"$base/cupsd.conf" <<CONF
Listen $base/cups.sock
LogLevel warn
MaxLogSize 0
WebInterface No
Browsing No
DefaultAuthType None
JobRetryInterval 1
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat >"$base/cups-files.conf" <<CONF
User $user
Group $group
SystemGroup $(id -gn)
ServerRoot $base
StateDir $base/state
CacheDir $base/cache
DataDir /usr/share/cups
ServerBin /usr/lib/cups
RequestRoot $base/spool
TempDir $base/spool/temp
AccessLog $base/log/access_log
ErrorLog $base/log/error_log
PageLog $base/log/page_log
Printcap $base/printcap
CONF
/usr/sbin/cupsd -f -c "$base/cupsd.conf" -s "$base/cups-files.conf" >"$base/log/cupsd.out" 2>&1 &
pid=$!
for _ in $(seq 1 50); do [ -S "$base/cups.sock" ] && break; sleep 0.1; done
[ -S "$base/cups.sock" ] || { cat "$base/log/cupsd.out" "$base/log/error_log" >&2 2>/dev/null; die "the print server did not start"; }
mkdir -p "$LOCAL_DIR"
cat >"$CUPS_STATE_FILE" <<STATE
CUPS_SERVER=$base/cups.sock
TAVRO_CUPS_PID=$pid
TAVRO_CUPS_BASE=$base
STATE
log "private print server running (socket $base/cups.sock)"
