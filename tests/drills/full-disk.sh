#!/usr/bin/env bash
# Full-disk drill: lays out an installation (key.sir, a saved order, the price table with its
# archive, stamp and news) on a small tmpfs, fills the disk, then saves a bigger order
# (tests/tools/order_check save) and runs a price-list update from a real HTTP server
# (tests/tools/update_loop once) that cannot fit, at several amounts of free space. Each must
# fail with a Russian message that says the disk is full, leave every file of the
# installation byte for byte as it was and leave no temporary file behind; once there is
# room again, both succeed.
#
#   tests/drills/full-disk.sh <build dir>
# Needs root for the mount, or else user namespaces (it re-runs itself under unshare).
set -euo pipefail
build=${1:?usage: full-disk.sh <build dir>}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.bash
source "$here/common.bash"

saver=$(tool order_check)
updater=$(tool update_loop)
work=$(mktemp -d)
disk=$work/disk
mounted=
cleanup() {
    stop_http_server
    if [[ -n $mounted ]]; then umount "$disk" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$disk"
if ! mount -t tmpfs -o size=3m,mode=0755 kvaltor-drill "$disk" 2>"$work/mount.err"; then
    if [[ -z ${KVALTOR_DRILL_NAMESPACE:-} ]] && command -v unshare >/dev/null; then
        rm -rf "$work"
        trap - EXIT
        KVALTOR_DRILL_NAMESPACE=1 exec unshare --user --map-root-user --mount "$0" "$build"
    fi
    fail "cannot mount a small tmpfs for the full disk (root or user namespaces are needed): $(cat "$work/mount.err")"
fi
mounted=1
started=$SECONDS

data=$disk/data/ web=$work/web
prepare_installation "$data" "$web" "$saver" "$updater"
snapshot >"$work/before"
start_http_server "$web"

page=$(stat -f -c %S "$disk")
free_bytes() { echo $(($(stat -f -c %a "$disk") * page)); }
pages_of() { echo $((($1 + page - 1) / page)); }
# Leaves $1 bytes free on the disk (a whole number of pages).
leave_free() {
    rm -f "$disk/filler"
    local fill=$(($(free_bytes) - $1))
    ((fill > 0)) || fail "the disk is too small for the drill"
    head -c "$fill" /dev/zero >"$disk/filler" || fail "cannot fill the disk"
    (($(free_bytes) == $1)) || fail "the disk has $(free_bytes) bytes free instead of $1"
}

# Runs "$@" on a disk with $free bytes free and checks that it fails as a full disk should.
expect_full_disk() {
    local what=$1 free=$2 pattern=$3
    shift 3
    leave_free "$free"
    local message status=0
    message=$("$@") || status=$?
    ((status == 1)) || fail "$what with $free bytes free: status $status, not the failure expected: $message"
    [[ $message =~ $pattern ]] ||
        fail "$what with $free bytes free: the message does not say the disk is full: $message"
    [[ $message != *"Unable to write"* && $message != *".part"* ]] ||
        fail "$what with $free bytes free: the message is not the user's: $message"
    snapshot >"$work/after"
    diff -u "$work/before" "$work/after" >"$work/diff" ||
        fail "$what with $free bytes free changed or left files: $(cat "$work/diff")"
    echo "$drill: $what with $free bytes free: refused, nothing changed: ${message//$'\n'/ }"
}

no_space='Недостаточно места на диске'
# The bigger order, and its journal, need this many pages.
scratch=$work/scratch/
mkdir -p "$scratch"
"$saver" save "$scratch" 3000 >/dev/null
order_pages=$(pages_of $(($(stat -c %s "$scratch/temp.zak") + 16)))

expect_full_disk "saving a bigger order" "$page" "$no_space: файл .*temp\.zak не записан" \
    "$saver" save "$data" 3000
# Room for the journal and key.sir, not for temp.zak: the old key.sir is put back.
expect_full_disk "saving a bigger order" $(((order_pages + 2) * page)) \
    "$no_space: файл .*temp\.zak не записан" "$saver" save "$data" 3000

# The downloads of version b, the table unpacked from them, and the journal that names them.
b=$web/b/files/orvendi
download_pages=$(($(pages_of "$(stat -c %s "$b/price.arc")") + $(pages_of "$(stat -c %s "$b/news.spr")") + $(pages_of "$(stat -c %s "$b/dp.spr")")))
table_pages=$(pages_of "$(stat -c %s "$web/b/price.dbf")")
update=("$updater" once "$data" "127.0.0.1:$server_port/b")
expect_full_disk "an update" "$page" "не осталось места.*Прайс-лист не обновлён" "${update[@]}"
expect_full_disk "an update" $((download_pages * page)) \
    "(не осталось места|$no_space).*Прайс-лист не обновлён" "${update[@]}"
expect_full_disk "an update" $(((download_pages + table_pages - 1) * page)) \
    "$no_space.*price\.dbf.*Прайс-лист не обновлён" "${update[@]}"
expect_full_disk "an update" $(((download_pages + table_pages) * page)) \
    "$no_space.*Прайс-лист не установлен: прежний прайс-лист" "${update[@]}"

# With room again, both go through and leave nothing else behind.
rm -f "$disk/filler"
out=$("$saver" save "$data" 3000) || fail "saving with room on the disk: $out"
out=$("${update[@]}") || fail "an update with room on the disk: $out"
(cd "$data" && ls -A) >"$work/names"
diff -u <(printf '%s\n' dp.spr key.sir news.spr price.arc price.dbf temp.zak) "$work/names" >"$work/diff" ||
    fail "files left after the saves and updates: $(cat "$work/diff")"
if ! cmp -s "$data/price.dbf" "$web/b/price.dbf" || ! cmp -s "$data/dp.spr" "$b/dp.spr"; then
    fail "the update with room on the disk did not install version b"
fi
echo "$drill: with room again the order was saved and the update installed ($((SECONDS - started)) s)"
