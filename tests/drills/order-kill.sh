#!/usr/bin/env bash
# Crash drill of the saved order: kills the order writer (tests/tools/order_save_loop, which
# saves generated orders of changing size one after another) with SIGKILL at random moments,
# many times over, and after every kill starts on the folder as the program does and checks
# with tests/tools/order_check that temp.zak is a complete order of one generated size, that
# key.sir [Works] SumCol is that order's total, and that nothing else was left behind.
#
#   tests/drills/order-kill.sh <build dir>     (runs: KVALTOR_DRILL_RUNS, default 150)
set -euo pipefail
build=${1:?usage: order-kill.sh <build dir>}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.bash
source "$here/common.bash"

writer=$(tool order_save_loop)
checker=$(tool order_check)
runs=${KVALTOR_DRILL_RUNS:-150}
work=$(mktemp -d)
writer_pid=
cleanup() {
    if [[ -n $writer_pid ]]; then kill -KILL "$writer_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
data=$work/data/
mkdir -p "$data"
started=$SECONDS

completed=0 unpaired=0
for ((run = 1; run <= runs; ++run)); do
    size=$((RANDOM % 3000 + 1))
    "$writer" "$data" "$size" >"$work/writer.out" 2>"$work/writer.err" &
    writer_pid=$!
    wait_for_line "$work/writer.out" saved "$writer_pid" ||
        fail "run $run: the writer did not save its first order: $(cat "$work/writer.err")"
    delay=$(pause_up_to_ms 60)
    kill -KILL "$writer_pid" 2>/dev/null || true
    status=0
    { wait "$writer_pid"; } 2>/dev/null || status=$?
    writer_pid=
    ((status == 137)) ||
        fail "run $run: the writer ended by itself (status $status) before the kill: $(cat "$work/writer.err")"

    result=$("$checker" check "$data") ||
        fail "run $run (first size $size, killed after $delay ms): $result"
    [[ $result == *journal=1* ]] && ((++completed))
    [[ $result == *paired=0* ]] && ((++unpaired))
done

echo "$drill: $runs kills, every one left a complete order with its own total;" \
    "$completed saves were completed at start-up, $unpaired of them had key.sir and temp.zak" \
    "disagreeing before that ($((SECONDS - started)) s)"
