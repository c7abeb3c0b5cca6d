#!/usr/bin/env bash
# Two checkers on one check, at the same moment, CHECKERS_ROUNDS rounds (default 1,000):
# the saving rules' race tests run long (an item save racing a close, two checkers
# saving and closing one check, a redispatch closed at one workstation while the other
# leaves its window with its count), with how many closes went through, how many were
# refused because the other checker wrote first, how many counts of one material met a
# count of the other and how many counts of different materials both landed. Any close
# holding a count its closer did not see, or a count overwritten unasked, fails.
. "$(dirname "$0")/../scripts/common.sh"
TAVRO_RACE_ROUNDS="${CHECKERS_ROUNDS:-1000}" "$ROOT_DIR/scripts/test.sh" -R tst_liberacao -V |
    grep -E 'rounds:|^(PASS|FAIL)|Totals'
