# Shared by the drills in this folder (sourced, not run): failure reports, the tools of the
# build, random pauses, and a real HTTP server on loopback. The drill sets $build (its build
# folder) and $work (its temporary folder) before it calls them.
# shellcheck disable=SC2154

drill=$(basename "$0" .sh)

fail() {
    echo "$drill: FAILED: $*" >&2
    exit 1
}

# The path of a test tool of the build; fails when it was not built.
tool() {
    local path="$build/tests/$1"
    [[ -x $path ]] || fail "$path is missing: build the tests of the project first"
    echo "$path"
}

# A pause of 0 to $1 milliseconds.
pause_up_to_ms() {
    local ms=$((RANDOM % ($1 + 1)))
    sleep "$(printf '0.%03d' "$ms")"
    echo "$ms"
}

# Waits until file $1 holds a line $2 while process $3 runs; fails after 20 s.
wait_for_line() {
    local file=$1 line=$2 pid=$3 tries=0
    until grep -qx "$line" "$file" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || return 1
        ((++tries < 4000)) || return 1
        sleep 0.005
    done
}

# Starts Python's http.server on a free loopback port serving folder $1; sets server_pid and
# server_port. The caller's trap stops it with stop_http_server.
start_http_server() {
    local out=$work/http-server.out tries=0
    python3 -u -m http.server --bind 127.0.0.1 --directory "$1" 0 >"$out" 2>"$work/http-server.log" &
    server_pid=$!
    until server_port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$out") && [[ -n $server_port ]]; do
        kill -0 "$server_pid" 2>/dev/null || fail "the HTTP server did not start: $(cat "$work/http-server.log")"
        ((++tries < 1000)) || fail "the HTTP server did not report its port within 10 s"
        sleep 0.01
    done
}

# Lays out the installation $1 with a first saved order, and the distributor's web folder $2
# with the first version of the price list installed from it, through the drill tools $3
# (the order saver) and $4 (the updater).
prepare_installation() {
    local data=$1 web=$2 saver=$3 updater=$4
    mkdir -p "$data" "$web"
    printf '[Options]\r\nOrg=000123\r\nCol=Price03\r\n' >"$data/key.sir"
    "$updater" prepare "$web" "$data" >"$work/out" || fail "prepare: $(cat "$work/out")"
    "$saver" save "$data" 300 >"$work/out" || fail "saving the first order: $(cat "$work/out")"
}

# Every file of the installation $data with its hash, to tell that nothing changed.
snapshot() { (cd "$data" && ls -A && sha256sum -- *); }

stop_http_server() {
    if [[ -n ${server_pid:-} ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}
