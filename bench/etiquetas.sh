#!/usr/bin/env bash
# Label printing: the software's own cost per label of a template layout (query, fill,
# send) to a local raw TCP printer and to a file, median and worst of 1,000 labels, beside
# the layout's SQL run bare; then two label runs printing straight to the same printer at
# once (1,000 labels together), checked for interleaving. Runs on a database with the demo
# data (BENCH_LABELS_DB, default bench_labels), made once.
. "$(dirname "$0")/common.sh"
use_labels_db
require_program bench_etiquetas
BENCH_LABELS_DB="$db" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT_DIR/build/bench/bench_etiquetas"
