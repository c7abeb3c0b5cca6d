#!/usr/bin/env bash
# Failover rounds on a private primary and its synchronous standby (loopback ports, removed
# at the end): build/bench/bench_failover with FAILOVER_ROUNDS (default 10),
# FAILOVER_WORKSTATIONS (default 4) and FAILOVER_SECONDS per round (default 8).
. "$(dirname "$0")/../scripts/common.sh"
[ -x "$ROOT_DIR/build/bench/bench_failover" ] || die "build the benchmarks first (scripts/build.sh bench_failover)"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT_DIR/build/bench/bench_failover"
