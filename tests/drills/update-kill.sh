#!/usr/bin/env bash
# Crash drill of the price-list update: a real HTTP server on loopback (Python's http.server)
# publishes two versions of the price list (tests/tools/update_loop prepare: the demo
# distributor's files, different rows, stamps and news); tests/tools/update_loop installs
# them in turn through the real PriceListUpdate until it is killed with SIGKILL at a random
# moment. After every kill the folder is started on as the program does
# (completeInterruptedUpdate) and checked: the table opens as a dBASE table, it is one
# version's table, the stamp, news and archive are the same version's, and no temporary file
# or journal is left.
#
#   tests/drills/update-kill.sh <build dir>     (runs: KVALTOR_DRILL_RUNS, default 120)
set -euo pipefail
build=${1:?usage: update-kill.sh <build dir>}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.bash
source "$here/common.bash"

updater=$(tool update_loop)
runs=${KVALTOR_DRILL_RUNS:-120}
work=$(mktemp -d)
updater_pid=
cleanup() {
    if [[ -n $updater_pid ]]; then kill -KILL "$updater_pid" 2>/dev/null || true; fi
    stop_http_server
    rm -rf "$work"
}
trap cleanup EXIT
web=$work/web data=$work/data/
mkdir -p "$web" "$data"
started=$SECONDS

"$updater" prepare "$web" "$data" >"$work/prepare.out" || fail "prepare: $(cat "$work/prepare.out")"
start_http_server "$web"

rolled=0 unpaired=0 versions=
for ((run = 1; run <= runs; ++run)); do
    "$updater" run "$data" "127.0.0.1:$server_port" "$web" >"$work/updater.out" 2>"$work/updater.err" &
    updater_pid=$!
    wait_for_line "$work/updater.out" installed "$updater_pid" ||
        fail "run $run: the updater did not install its first update: $(cat "$work/updater.out" "$work/updater.err")"
    delay=$(pause_up_to_ms 80)
    kill -KILL "$updater_pid" 2>/dev/null || true
    status=0
    { wait "$updater_pid"; } 2>/dev/null || status=$?
    updater_pid=
    ((status == 137)) ||
        fail "run $run: the updater ended by itself (status $status) before the kill: $(cat "$work/updater.out" "$work/updater.err")"

    result=$("$updater" check "$data" "$web") || fail "run $run (killed after $delay ms): $result"
    [[ $result == *journal=1* ]] && ((++rolled))
    [[ $result == *paired=0* ]] && ((++unpaired))
    versions+=${result:11:1}
done

a=${versions//[^a]/} b=${versions//[^b]/}
echo "$drill: $runs kills, every one left a table that opens with its own stamp, news and" \
    "archive (version a ${#a} times, b ${#b} times); $rolled installs were rolled forward at" \
    "start-up, $unpaired of them with a table and a stamp of different versions before that" \
    "($((SECONDS - started)) s)"
