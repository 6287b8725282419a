#!/usr/bin/env bash
# Makes the Debian package of a built tree into a temporary folder and checks it: the layout of
# the installed client, its dependencies, and lintian without errors.
# Usage: check-package.sh BUILD_DIR      (exit 77: a tool is missing, the check is skipped)
set -euo pipefail

build_dir=$1
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "check-package: $tool is not installed" >&2
        exit 77
    fi
done

out=$(mktemp -d "${TMPDIR:-/tmp}/zelk-package.XXXXXX")
trap 'rm -rf "$out"' EXIT

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}
debs=("$out"/zelk_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f "${debs[0]}" ]]; then
    echo "check-package: no single zelk_*.deb made" >&2
    exit 1
fi
deb=${debs[0]}

status=0
contents=$(dpkg-deb --contents "$deb" | awk '{ print $1 " " $6 ($7 ? " " $7 " " $8 : "") }')
expect() {
    if ! grep -qxF -- "$1" <<<"$contents"; then
        echo "check-package: missing from the package: $1" >&2
        status=1
    fi
}
expect "lrwxrwxrwx ./usr/bin/zelk -> ../lib/zelk/zelk"
for program in zelk dcsim Updater; do
    expect "-rwxr-xr-x ./usr/lib/zelk/$program"
done
for file in libdc.so dc-sim.json view/index.html Resources/profiles/conf.xml \
    Resources/profiles/configuration.xml; do
    expect "-rw-r--r-- ./usr/lib/zelk/$file"
done
# Marks /usr/lib/zelk as the package's: the client writes no user data there, even as root.
expect "-rw-r--r-- ./usr/lib/zelk/packaged"
expect "-rw-r--r-- ./usr/share/applications/org.zelk.zelk.desktop"
expect "-rw-r--r-- ./usr/share/metainfo/org.zelk.zelk.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
    expect "-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/zelk.png"
done
expect "-rw-r--r-- ./usr/share/doc/zelk/copyright"
# Lets the user at the seat read the keyboards, for recording macros on Wayland.
expect "-rw-r--r-- ./usr/lib/udev/rules.d/70-zelk-keyboards.rules"
# Nothing outside /usr.
if grep -v ' \./usr/' <<<"$contents" | grep -qv '^d[^ ]* \./$'; then
    echo "check-package: files outside /usr:" >&2
    grep -v ' \./usr/' <<<"$contents" >&2
    status=1
fi

# The menu entry carries the window's name and starts the zelk command; AppStream agrees.
unpacked="$out/unpacked"
dpkg-deb --extract "$deb" "$unpacked"
desktop="$unpacked/usr/share/applications/org.zelk.zelk.desktop"
metainfo="$unpacked/usr/share/metainfo/org.zelk.zelk.metainfo.xml"
for line in "Name=Korvanite Gaming Keyboard" "Exec=zelk" "Icon=zelk"; do
    if ! grep -qxF -- "$line" "$desktop"; then
        echo "check-package: the desktop entry lacks $line" >&2
        status=1
    fi
done
if ! grep -qF -- "<name>Korvanite Gaming Keyboard</name>" "$metainfo" ||
    ! grep -qF -- "<binary>zelk</binary>" "$metainfo"; then
    echo "check-package: the AppStream name or binary differs from the desktop entry" >&2
    status=1
fi
if command -v desktop-file-validate >/dev/null; then
    if ! desktop-file-validate "$desktop"; then
        echo "check-package: desktop-file-validate refuses the desktop entry" >&2
        status=1
    fi
fi

depends=$(dpkg-deb --field "$deb" Depends)
for package in libqt6webenginecore6-bin libqt6webenginewidgets6 libpugixml1v5; do
    if ! grep -qE "(^|, )$package( |,|$)" <<<"$depends"; then
        echo "check-package: Depends lacks $package: $depends" >&2
        status=1
    fi
done

if ! lintian --fail-on error "$deb"; then
    echo "check-package: lintian found errors" >&2
    status=1
fi
exit "$status"
