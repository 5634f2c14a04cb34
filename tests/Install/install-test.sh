#!/usr/bin/env bash
# Installs the built tree into a temporary prefix as scripts/install does for a user, checks the
# layout, the desktop entry and the metainfo, runs the installed copy's self test without a
# display, starts the installed copy under the test command's X server and keys it, then
# uninstalls and checks that the prefix is as it was.
#   install-test.sh <source dir> <build dir>
set -euo pipefail
export LC_ALL=C

source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
prefix="$scratch/a prefix/with spaces"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Something of the user's own is there before, and must be there after.
mkdir -p "$prefix/share/applications"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n' \
    > "$prefix/share/applications/other.desktop"
(cd "$prefix" && find . | sort) > "$scratch/before"

bash "$source_dir/scripts/install" --build-dir "$build_dir" "$prefix"
# Installing again over the first install leaves one install.
bash "$source_dir/scripts/install" --build-dir "$build_dir" "$prefix" >/dev/null

app_id=com.vantorel.kestrune
for f in bin/kestrune share/kestrune/web/index.html share/kestrune/web/vendor/three.module.js \
         share/kestrune/web/fonts/Inter-SemiBold.otf share/kestrune/web/fonts/LICENSE.txt \
         share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg \
         share/icons/hicolor/48x48/apps/$app_id.png share/icons/hicolor/256x256/apps/$app_id.png; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/kestrune" ] || fail "bin/kestrune is not executable"

desktop="$prefix/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
# Exactly one main category, so that menus file the entry in one place.
main=$(grep '^Categories=' "$desktop" | cut -d= -f2- | tr ';' '\n' |
    grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[ "$main" = 1 ] || fail "the desktop entry has $main main categories"
# The entry starts the installed copy by its absolute path (quoted: the prefix has spaces), with
# no bin/ on PATH; TryExec names the same file.
[ "$(grep -c '^Exec=' "$desktop")" = 1 ] || fail "the desktop entry has not one Exec line"
grep -qxF "Exec=\"$prefix/bin/kestrune\"" "$desktop" || fail "Exec= is not the installed path"
grep -qxF "TryExec=$prefix/bin/kestrune" "$desktop" || fail "TryExec= is not the installed path"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "metainfo"

# The installed copy's self test: no display, no sound server, its page found from its own place.
home="$scratch/home"
mkdir -p "$home"
status=0
out=$(env -u DISPLAY -u KESTRUNE_UNDER_TEST -u QT_QPA_PLATFORM HOME="$home" \
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    KESTRUNE_SELFTEST=1 "$prefix/bin/kestrune" 2>"$scratch/selftest.err") || status=$?
echo "$out"
[ "$status" -eq 0 ] || { cat "$scratch/selftest.err" >&2; fail "the installed self test exited $status"; }
[ "$(echo "$out" | tail -n 1)" = "SELFTEST OK" ] || fail "the self test did not end with SELFTEST OK"
echo "$out" | grep -q "FAIL" && fail "the self test printed a FAIL line"
echo "$out" | grep -qi "skip" && fail "the self test skipped a line for an installed copy"

# The installed copy starts as a user starts it, shows its window, and keys.
if [ -n "${DISPLAY:-}" ]; then
    KESTRUNE_EXECUTABLE="$prefix/bin/kestrune" \
        "$build_dir/tests/Kestrune/KestruneLaunchTests" \
        --gtest_filter='LaunchTest.KeyingSoundsPrintsAndCopiesAndSigtermQuitsWithTheStoresKept' ||
        fail "the installed copy did not start and key as the built one does"
fi

# A file of ours changed by hand is still ours; a file of the user's own in our folder is not.
echo "# changed by hand" >> "$prefix/share/applications/$app_id.desktop"
bash "$source_dir/scripts/uninstall" "$prefix"
(cd "$prefix" && find . | sort) > "$scratch/after"
diff -u "$scratch/before" "$scratch/after" || fail "uninstall did not leave the prefix as it was"
echo "install test passed"
