#!/usr/bin/env bash
# File-size limit drill: lays out an installation (key.sir, a saved order, the price table
# with its archive, stamp and news), then, under a file-size limit (ulimit -f) too small for
# them, saves a bigger order (tests/tools/order_save_loop) and runs a price-list update from a
# real HTTP server (tests/tools/update_loop once). A write past the limit sends SIGXFSZ, which
# kills a process by default: each tool must instead fail with a Russian message, exit with 1,
# and leave every file of the installation byte for byte as it was with no temporary file
# behind; without the limit, both succeed.
#
#   tests/drills/file-size-limit.sh <build dir>
set -euo pipefail
build=${1:?usage: file-size-limit.sh <build dir>}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.bash
source "$here/common.bash"

saver=$(tool order_save_loop)
first_saver=$(tool order_check)
updater=$(tool update_loop)
work=$(mktemp -d)
cleanup() {
    stop_http_server
    rm -rf "$work"
}
trap cleanup EXIT
started=$SECONDS

# Runs "$@" with files limited to $1 KiB (bash counts ulimit -f in KiB).
limited() {
    local kib=$1
    shift
    (
        ulimit -f "$kib"
        exec "$@"
    )
}

# The limit must really kill a writer that does not guard against it, or the drill proves
# nothing (a parent that ignores SIGXFSZ passes that on).
status=0
limited 1 bash -c 'head -c 4096 /dev/zero >"$1"' - "$work/probe" 2>/dev/null || status=$?
((status == 128 + 25)) || fail "a write past the limit did not end in SIGXFSZ (status $status)"
rm -f "$work/probe"

data=$work/data/ web=$work/web
prepare_installation "$data" "$web" "$first_saver" "$updater"
snapshot >"$work/before"
start_http_server "$web"

# Runs "$@" under a limit of $2 KiB and checks that it failed as a too big file should.
expect_refused() {
    local what=$1 kib=$2 pattern=$3
    shift 3
    local message status=0
    message=$(limited "$kib" "$@" 2>&1) || status=$?
    ((status != 128 + 25)) || fail "$what under a limit of $kib KiB: killed by SIGXFSZ"
    ((status == 1)) || fail "$what under a limit of $kib KiB: status $status: $message"
    [[ $message =~ $pattern ]] ||
        fail "$what under a limit of $kib KiB: the message does not say why: $message"
    [[ $message != *"Unable to write"* && $message != *".part"* && $message != *".tmp-"* ]] ||
        fail "$what under a limit of $kib KiB: the message is not the user's: $message"
    snapshot >"$work/after"
    diff -u "$work/before" "$work/after" >"$work/diff" ||
        fail "$what under a limit of $kib KiB changed or left files: $(cat "$work/diff")"
    echo "$drill: $what under a limit of $kib KiB: refused, nothing changed: ${message//$'\n'/ }"
}

too_big='Превышен допустимый для пользователя размер файла'
# The journal of the bigger order is the first file that does not fit.
expect_refused "saving a bigger order" 4 "$too_big: файл .*temp\.zak не записан" \
    "$saver" "$data" 3000

# The archive does not fit; then the archive fits, the table unpacked from it does not.
b=$web/b/files/orvendi
archive_kib=$((($(stat -c %s "$b/price.arc") + 1023) / 1024))
table_kib=$((($(stat -c %s "$web/b/price.dbf") + 1023) / 1024))
((archive_kib + 1 < table_kib)) || fail "the archive is not smaller than its table"
update=("$updater" once "$data" "127.0.0.1:$server_port/b")
expect_refused "an update" $((archive_kib - 1)) "price\.arc.*Прайс-лист не обновлён" "${update[@]}"
expect_refused "an update" $((table_kib - 1)) "price\.dbf.*Прайс-лист не обновлён" "${update[@]}"

# Without the limit both go through and leave nothing else behind.
out=$("$first_saver" save "$data" 3000) || fail "saving without the limit: $out"
out=$("${update[@]}") || fail "an update without the limit: $out"
(cd "$data" && ls -A) >"$work/names"
diff -u <(printf '%s\n' dp.spr key.sir news.spr price.arc price.dbf temp.zak) "$work/names" >"$work/diff" ||
    fail "files left after the saves and updates: $(cat "$work/diff")"
cmp -s "$data/price.dbf" "$web/b/price.dbf" || fail "the update without the limit did not install version b"
echo "$drill: without the limit the order was saved and the update installed ($((SECONDS - started)) s)"
