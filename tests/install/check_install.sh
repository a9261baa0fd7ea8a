#!/usr/bin/env bash
# Installs the build tree into a fresh prefix, then builds and runs the tiny host
# against the installed tree twice: through pkg-config and through find_package.
#   check_install.sh BUILD_DIR C_COMPILER VERSION LIBDIR [EXTRA_C_FLAGS]
set -euo pipefail
build_dir=$1 cc=$2 version=$3 libdir=$4 extra_flags=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

step() { echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

step install
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for f in "$libdir/libqvostrel.so" "$libdir/libqvostrel.so.$version" \
         include/qvostrel/qvostrel.h "$libdir/pkgconfig/qvostrel.pc" bin/qvostrel-host \
         "$libdir/cmake/qvostrel/qvostrelConfig.cmake" "$libdir/cmake/qvostrel/qvostrelConfigVersion.cmake"; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
soname=$(readelf -d "$prefix/$libdir/libqvostrel.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
abi=$(sed -n 's/^#define QVOSTREL_ABI_VERSION \([0-9]*\)$/\1/p' "$prefix/include/qvostrel/qvostrel.h")
[ "$soname" = "libqvostrel.so.$abi" ] || fail "soname $soname, expected libqvostrel.so.$abi"
[ -e "$prefix/$libdir/$soname" ] || fail "no $libdir/$soname link"

step "installed headless host"
"$prefix/bin/qvostrel-host" version | grep -q '^engine: ostrel$' || fail "the installed host did not load the library"

step pkg-config
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion qvostrel)" = "$version" ] || fail "pkg-config version $(pkg-config --modversion qvostrel)"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Werror $extra_flags "$here/host/tiny_host.c" $(pkg-config --cflags --libs qvostrel) \
  -Wl,-rpath,"$(pkg-config --variable=libdir qvostrel)" -o "$work/tiny_host_pc"
"$work/tiny_host_pc" | tee "$work/pc.out"
grep -q '^ok ' "$work/pc.out" || fail "pkg-config host"

step find_package
cmake -G Ninja -S "$here/host" -B "$work/host-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" >/dev/null
cmake --build "$work/host-build" >/dev/null
"$work/host-build/tiny_host" | tee "$work/cmake.out"
grep -q '^ok ' "$work/cmake.out" || fail "find_package host"
echo "installed tree works"
