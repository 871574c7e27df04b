#!/usr/bin/env bash
# Checks the Debian package of a build: makes it with cpack into a temporary folder, reads its
# control fields and file list with dpkg-deb, validates its menu entry, extracts it into a
# temporary root and starts the extracted program twice as on a user's first start (once as an
# unprivileged user, once as root, whom the shared installation must not be written by either),
# checking that the user's own folder is laid out with the distributor's files and that the
# package's folder stays as it was. Nothing is installed on the system.
#   tests/package/check-deb.sh <build dir>
set -euo pipefail

build=$(cd "${1:?usage: check-deb.sh <build dir>}" && pwd)
started=$SECONDS
work=$(mktemp -d)
program_pid=
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "check-deb: FAILED: $*" >&2
    exit 1
}

echo "== check-deb: making the package"
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

echo "== check-deb: control fields of $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
expected_version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$expected_version" ] || fail "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"
[ "$(field Package)" = kvaltor ] || fail "Package is '$(field Package)', not kvaltor"
[ "$(field Version)" = "$expected_version" ] ||
    fail "Version is '$(field Version)', the project's is $expected_version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
[ -n "$depends" ] || fail "Depends is empty"
for needed in libqt6core6 libqt6widgets6 libcurl4 libxlsxwriter4 qt6-qpa-plugins; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -q libreoffice-calc <<<"$(field Recommends)" || fail "Recommends lacks libreoffice-calc"

echo "== check-deb: files"
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in opt/kvaltor/Kvaltor opt/kvaltor/libkvaltor_calc.so opt/kvaltor/libkvaltor_keyring.so \
    opt/kvaltor/xls/template.xls opt/kvaltor/key.sir opt/kvaltor/kvaltor.ini opt/kvaltor/shared-installation \
    usr/share/applications/kvaltor.desktop usr/share/icons/hicolor/scalable/apps/kvaltor.svg; do
    grep -qx "\./$path" <<<"$listing" || fail "the package lacks /$path"
done
grep -Eqx '\./opt/kvaltor/(price|pricereg)\.dbf' <<<"$listing" || fail "the package has no price table"
for users_own in settings.ini temp.zak; do
    if grep -qx "\./opt/kvaltor/$users_own" <<<"$listing"; then
        fail "the package ships the user's own $users_own"
    fi
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
package_folder="$root/opt/kvaltor"
[ "$(stat -c %U "$package_folder/Kvaltor")" = root ] || fail "the extracted files are not root's"

# The office's libraries and libsecret come with the modules beside the program, libcurl at the
# first transfer and libxlsxwriter at the first Excel export; the program starts without them;
# here, with the office installed, the modules find all of theirs.
"$(dirname "$0")/../program-start-libraries.sh" "$package_folder/Kvaltor" ||
    fail "the program loads at start what its modules should bring"
for module in libkvaltor_calc.so libkvaltor_keyring.so; do
    if ldd "$package_folder/$module" | grep 'not found' >&2; then
        fail "$module does not find its libraries"
    fi
done
# libcurl and libxlsxwriter are loaded by their file names at first use, which dpkg-shlibdeps does
# not see: the package names each library's package itself, with the version the program needs,
# and that package must bring the file the program loads (named in the program as UTF-16 text).
for entry in libcurl4:libcurl libxlsxwriter4:libxlsxwriter; do
    package=${entry%%:*} library=${entry##*:}
    grep -Eq "(^|, )$package \\(>= [0-9.]+\\)" <<<"$depends" ||
        fail "Depends lacks $package with its version: $depends"
    file=$(strings -e l "$package_folder/Kvaltor" | grep -Ex "$library\\.so\\.[0-9]+" || true)
    [ -n "$file" ] || fail "the program names no $library file to load"
    dpkg -L "$package" | grep -q "/$file\$" || fail "$package does not bring $file"
done

desktop="$root/usr/share/applications/kvaltor.desktop"
grep -qx 'Exec=/opt/kvaltor/Kvaltor' "$desktop" || fail "the menu entry does not start /opt/kvaltor/Kvaltor"
grep -qx 'Icon=kvaltor' "$desktop" || fail "the menu entry's icon is not kvaltor"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate refused the menu entry"
else
    echo "desktop-file-validate not found (desktop-file-utils): the menu entry is not validated"
fi

# The files the program copies, as the package ships them.
distributor_files=()
for name in key.sir kvaltor.ini price.dbf pricereg.dbf price.arc pricereg.arc news.spr dp.spr; do
    [ -f "$package_folder/$name" ] && distributor_files+=("$name")
done
package_state() { (cd "$package_folder" && find . -printf '%p %s %T@\n' | sort); }
package_before=$(package_state)

# Starts the extracted program as a user (uid:gid) with its own home and waits for its folder.
first_start() {
    local who=$1 home=$2 user_folder=$2/.local/share/Kvaltor
    mkdir -p "$home"
    chown "$who" "$home"
    setpriv --reuid="${who%%:*}" --regid="${who##*:}" --clear-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LC_ALL=ru_RU.UTF-8 \
        "$package_folder/Kvaltor" >"$home/program.log" 2>&1 &
    program_pid=$!
    # The folder is laid out before the main window is made; then the program must keep running.
    local waited=0
    until [ -f "$user_folder/xls/template.xls" ] || [ $waited -ge 200 ]; do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 2
    if ! kill -0 "$program_pid" 2>/dev/null; then
        cat "$home/program.log" >&2
        wait "$program_pid" || true
        program_pid=
        fail "the program ($who) ended on its first start"
    fi
    [ "$(readlink "/proc/$program_pid/cwd")" = "$user_folder" ] ||
        fail "the program ($who) works in $(readlink "/proc/$program_pid/cwd"), not in $user_folder"
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
}

check_user_folder() {
    local who=$1 user_folder=$2/.local/share/Kvaltor
    [ "$(stat -c %a "$user_folder")" = 700 ] || fail "$user_folder ($who) is not the user's alone"
    [ "$(stat -c %u:%g "$user_folder")" = "$who" ] || fail "$user_folder is not $who's"
    for name in "${distributor_files[@]}" xls/template.xls; do
        [ -f "$user_folder/$name" ] || fail "$name was not copied into $user_folder ($who)"
    done
    for name in "${distributor_files[@]}"; do
        # The start may rewrite the installation settings' password protected; the rest is as shipped.
        [ "$name" = kvaltor.ini ] && continue
        cmp -s "$package_folder/$name" "$user_folder/$name" || fail "$name differs from the package's ($who)"
    done
    if ls "$user_folder" | grep -q '\.tmp-'; then
        fail "temporary files left in $user_folder ($who)"
    fi
}

chmod 755 "$work"
user=65534:65534
echo "== check-deb: first start as an unprivileged user ($user)"
first_start "$user" "$work/home-user"
check_user_folder "$user" "$work/home-user"

echo "== check-deb: a second start keeps the user's files"
printf '[Options]\r\ndate=01.02.03\r\ntime=04.05\r\n' >"$work/home-user/.local/share/Kvaltor/dp.spr"
first_start "$user" "$work/home-user"
grep -q 'date=01.02.03' "$work/home-user/.local/share/Kvaltor/dp.spr" ||
    fail "the user's dp.spr was replaced on the second start"

echo "== check-deb: first start as root"
first_start 0:0 "$work/home-root"
check_user_folder 0:0 "$work/home-root"

[ "$(package_state)" = "$package_before" ] || fail "the program changed the package's folder"
echo "== check-deb: the package is sound (kvaltor $expected_version, $((SECONDS - started)) s)"
