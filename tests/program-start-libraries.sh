#!/usr/bin/env bash
# Fails when the program, or any library it loads at start, needs the office's UNO libraries,
# libsecret, libcurl, libxlsxwriter, libcrypto or Qt Network. Qt Network (with its Kerberos and
# proxy libraries) is not needed at all: the one-program-per-folder socket is our own on Linux.
# The others come with modules beside it
# (libkvaltor_calc.so at the first export to Calc, libkvaltor_keyring.so at the first use of the
# key of protected values) or are loaded by name (libcurl with its TLS libraries at the first
# transfer, libxlsxwriter with its zip and crypto libraries at the first Excel export), so the
# program starts without them, on a machine without the office too. The modules must be there
# and link them.
#   tests/program-start-libraries.sh <program> [keyring module expected: 1|0]
set -euo pipefail

program=${1:?usage: program-start-libraries.sh <program> [1|0]}
keyring=${2:-1}
folder=$(dirname "$program")
failed=0
complain() {
    echo "$*" >&2
    failed=1
}

at_start=$(ldd "$program")
if grep -E 'libuno_|/libreoffice/|libsecret|libcurl|libxlsxwriter|libcrypto|libQt6Network' <<<"$at_start" >&2; then
    complain "the program loads these at start"
fi
modules=("libkvaltor_calc.so:libuno_cppu")
[ "$keyring" = 1 ] && modules+=("libkvaltor_keyring.so:libsecret")
for entry in "${modules[@]}"; do
    module="$folder/${entry%%:*}"
    if [ ! -f "$module" ]; then
        complain "no module beside the program: $module"
    elif ! grep -q "${entry##*:}" <<<"$(ldd "$module")"; then
        complain "$module does not link ${entry##*:}"
    fi
done
[ "$failed" = 0 ] || exit 1
echo "the program starts without the office's libraries, libsecret, libcurl, libxlsxwriter, libcrypto and Qt Network; its modules link them"
