#!/usr/bin/env bash
# A checkout copied with its build tree (cp -a of a built clone) builds where it now lies: the
# scripts' configure step makes the copy's build tree afresh, with the project's own settings
# carried over and nothing of the original's build kept, and leaves a tree that is at home alone.
# A copied tree named to scripts/install with --build-dir is refused in words, installing nothing.
#   copied-checkout-test.sh <source dir> <build dir>
set -euo pipefail
export LC_ALL=C

source_dir=$(realpath -- "$1")
build_dir=$(realpath -- "$2")
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1; }

# Every script makes its build tree through scripts/configure, the one that mends a copy.
direct=$(grep -lE 'cmake +--preset' "$source_dir"/scripts/* | grep -v '/scripts/configure$' || true)
[ -z "$direct" ] || fail "these scripts configure by themselves: $direct"

# The copy: the checkout's files as cp -a gives them, and of its build tree the cache (what CMake
# refuses in a copy) with a build number set by hand and a file of the original's build. The
# rest of the tree is left out only to keep the test quick.
copy="$scratch/a copy/kestrune"
mkdir -p -- "$copy/build/default"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
sed 's/^KESTRUNE_BUILD_NUMBER:STRING=.*/KESTRUNE_BUILD_NUMBER:STRING=77/' \
    "$build_dir/CMakeCache.txt" > "$copy/build/default/CMakeCache.txt"
touch "$copy/build/default/stale.o"
original_cache=$(sha256sum < "$build_dir/CMakeCache.txt")
original=$(cache_value "$build_dir" CMAKE_CACHEFILE_DIR)

bash "$copy/scripts/configure" default >"$scratch/configure.out" 2>"$scratch/configure.err" ||
    { cat "$scratch/configure.err" >&2; fail "configure failed in the copy"; }
grep -qF "build/default was made in $original; making it afresh here" "$scratch/configure.err" ||
    { cat "$scratch/configure.err" >&2; fail "configure did not say it made the tree afresh"; }
tree="$copy/build/default"
[ "$(cache_value "$tree" CMAKE_CACHEFILE_DIR)" = "$tree" ] || fail "the cache is not the copy's"
[ "$(cache_value "$tree" CMAKE_HOME_DIRECTORY)" = "$copy" ] || fail "the cache names other sources"
[ "$(cache_value "$tree" KESTRUNE_BUILD_NUMBER)" = 77 ] || fail "the build number was not kept"
[ ! -e "$tree/stale.o" ] || fail "a file of the original's build was kept"
[ "$(sha256sum < "$build_dir/CMakeCache.txt")" = "$original_cache" ] ||
    fail "the original's build tree was changed"

# The copy builds into its own tree.
cmake --build "$tree" --target MachinePage >/dev/null || fail "the copy did not build"
[ -f "$tree/share/kestrune/web/index.html" ] || fail "the copy built nothing of its own"

# A tree at home is configured again as it is, not made afresh.
touch "$tree/kept"
bash "$copy/scripts/configure" default >/dev/null 2>"$scratch/again.err" ||
    { cat "$scratch/again.err" >&2; fail "configure failed a second time"; }
[ ! -s "$scratch/again.err" ] || { cat "$scratch/again.err" >&2; fail "configure spoke again"; }
[ -e "$tree/kept" ] || fail "a tree at home was made afresh"

# A copied tree named with --build-dir: refused in words, nothing installed.
stale="$scratch/stale build"
mkdir -p -- "$stale"
cp -- "$build_dir/CMakeCache.txt" "$stale/"
prefix="$scratch/prefix"
status=0
bash "$source_dir/scripts/install" --build-dir "$stale" "$prefix" >/dev/null 2>"$scratch/install.err" ||
    status=$?
[ "$status" -ne 0 ] || fail "install took a copied build tree"
grep -qF "install: $stale is a copy of the build folder $original" "$scratch/install.err" ||
    { cat "$scratch/install.err" >&2; fail "install did not say what is wrong"; }
grep -qF "leave out --build-dir" "$scratch/install.err" || fail "install did not say what to do"
[ -z "$(find "$prefix" -mindepth 1 -print -quit)" ] || fail "install put something in the prefix"
echo "copied checkout test passed"
