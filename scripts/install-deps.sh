#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Runs as root or through sudo; does nothing when everything is there already.
. "$(dirname "$0")/common.sh"

PACKAGES=(
    cmake ninja-build ccache g++ binutils pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libqt6sql6-psql
    postgresql postgresql-contrib
    libpq-dev libcups2-dev libzint-dev
    libxmlsec1-dev openssl  # invoice signatures; openssl makes the tests' certificates
    libzbar-dev        # reads back the bar codes of label previews in the tests
    cups cups-client   # the private print server of the tests and its raw-queue backends
    fonts-liberation2 fonts-urw-base35 xvfb xauth poppler-utils
    dpkg-dev lintian   # builds the Debian package and checks it
    pgbouncer          # the load test runs through it
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    log "all packages present"
    exit 0
fi
log "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# The Debian package starts a system-wide cluster on port 5432; the project uses its
# own private instance and leaves that one alone.
