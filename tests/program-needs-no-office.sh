#!/usr/bin/env bash
# Fails when the program, or any library it loads at start, needs the office's UNO libraries:
# those come with the Calc export module beside it, loaded at the first export, so the program
# starts on a machine without the office. The module must be there.
#   tests/program-needs-no-office.sh <program>
set -euo pipefail

program=${1:?usage: program-needs-no-office.sh <program>}
module="$(dirname "$program")/libkvaltor_calc.so"
[ -f "$module" ] || { echo "no Calc export module beside the program: $module" >&2; exit 1; }
office=$(ldd "$program" | grep -E 'libuno_|/libreoffice/' || true)
if [ -n "$office" ]; then
    echo "the program loads the office's libraries at start:" >&2
    echo "$office" >&2
    exit 1
fi
grep -q 'libuno_cppu' <<<"$(ldd "$module")" || { echo "the module does not link UNO: $module" >&2; exit 1; }
echo "the program starts without the office's libraries; the Calc export module links them"
