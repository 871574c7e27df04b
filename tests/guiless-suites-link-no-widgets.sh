#!/usr/bin/env bash
# Fails naming every given suite binary that needs Qt Widgets: the suites that need no window
# link the core library only, and the core library must not pull Widgets in. Our libraries are
# linked statically, so what counts is the binary's own NEEDED entries, not ldd's whole tree.
#   tests/guiless-suites-link-no-widgets.sh <suite binary>...
set -euo pipefail

[ "$#" -gt 0 ] || {
    echo "usage: guiless-suites-link-no-widgets.sh <suite binary>..." >&2
    exit 2
}
offending=()
for suite in "$@"; do
    needed=$(readelf -d --wide "$suite" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    if grep -q '^libQt6Widgets\.so' <<<"$needed"; then
        offending+=("$(basename "$suite")")
    fi
done
if [ "${#offending[@]}" -ne 0 ]; then
    echo "these suites need no window but link libQt6Widgets: ${offending[*]}" >&2
    exit 1
fi
echo "none of the $# suites that need no window links libQt6Widgets"
