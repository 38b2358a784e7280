#!/bin/sh
# Installs a built tree into a private folder with DESTDIR and uses it the way a new user would:
# a C program built with `pkg-config --cflags --libs vexil`, the same program built by a CMake
# project with find_package(Vexil), and the installed vxbatchrun. Each exports the sample report;
# qpdf judges the PDFs. The shared library must carry its versioned soname, and the installed
# programs must find the library and its language files without LD_LIBRARY_PATH tricks beyond the
# one a program outside the system folders needs.
#   install_test.sh BUILD SOURCE CC [FLAGS...]   (FLAGS: compile and link flags of the tree)
set -eu
build=$1 src=$2 cc=$3
shift 3
flags="$*"
work=$PWD/install_test
rm -rf "$work"
mkdir -p "$work"
prefix=/opt/vexil
root=$work/root$prefix
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
  fail "cmake --install failed"
pc=$(find "$root" -name vexil.pc)
[ -n "$pc" ] || fail "no vexil.pc installed"
libdir=$(dirname "$(dirname "$pc")")

# The library, its soname and links, the headers, the language files, the package files.
real=$(cd "$libdir" && ls libvxsrvlib.so.*.*.*)
readelf -d "$libdir/$real" | grep -q 'Library soname: \[libvxsrvlib\.so\.7\]' ||
  fail "$real has no soname libvxsrvlib.so.7"
[ "$(readlink "$libdir/libvxsrvlib.so.7")" = "$real" ] || fail "libvxsrvlib.so.7 -> $real missing"
[ "$(readlink "$libdir/libvxsrvlib.so")" = libvxsrvlib.so.7 ] || fail "libvxsrvlib.so link missing"
for f in include/vexil/vxsrvlib.h include/vexil/enums.h bin/vxbatchrun; do
  [ -f "$root/$f" ] || fail "$f not installed"
done
for f in "$src"/lang/*.lang; do
  [ -f "$libdir/vexil/lang/$(basename "$f")" ] || fail "$(basename "$f") not installed"
done
[ -f "$libdir/cmake/Vexil/VexilConfig.cmake" ] || fail "VexilConfig.cmake not installed"

sample=$src/samples
check_pdf() {
  qpdf --check "$1" > /dev/null || fail "$1 is no sound PDF"
  pdftotext "$1" - | grep -q SO-1001 || fail "$1 lacks the sample's first order"
}

# A C11 program through pkg-config.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion vexil)" = 7.0.0 ] || fail "pkg-config gives $(pkg-config --modversion vexil)"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c11 -pedantic-errors -Wall -Wextra -Werror $flags $(pkg-config --cflags vexil) \
  "$src/tests/server/install/first_report.c" $(pkg-config --libs vexil) -o "$work/first_pc" ||
  fail "the C program does not build with pkg-config's flags"
LD_LIBRARY_PATH=$libdir "$work/first_pc" "$sample/orders.vxf" "$sample/orders.xml" "$work/pc.pdf" ||
  fail "the pkg-config program failed"
check_pdf "$work/pc.pdf"

# The same program through the CMake package.
cmake -S "$src/tests/server/install" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_PREFIX_PATH="$root" > "$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "find_package(Vexil) failed"; }
cmake --build "$work/cmake" > "$work/cmake-build.log" 2>&1 ||
  { cat "$work/cmake-build.log"; fail "the CMake project does not build"; }
"$work/cmake/first_report" "$sample/orders.vxf" "$sample/orders.xml" "$work/cmake.pdf" ||
  fail "the CMake program failed"
check_pdf "$work/cmake.pdf"

# The run paths of vxbatchrun, in the build and installed, hold only folders relative to the
# program: an empty entry or a relative one makes the loader look for every library of the
# program in the working folder first (anyone's folder can plant a library there).
for exe in "$(find "$build" -path "$work" -prune -o -name vxbatchrun -type f -print | head -n 1)" \
  "$root/bin/vxbatchrun"; do
  [ -f "$exe" ] || fail "no vxbatchrun in the build"
  runpath=$(readelf -d "$exe" | sed -n 's/.*Library r[a-z]*path: \[\(.*\)\]$/\1/p')
  [ -n "$runpath" ] || fail "$exe has no run path"
  case ":$runpath:" in *::*) fail "$exe has an empty run path entry: '$runpath'" ;; esac
  for entry in $(echo "$runpath" | tr ':' ' '); do
    case $entry in '$ORIGIN' | '$ORIGIN/'*) ;; *) fail "$exe has the run path entry '$entry'" ;; esac
  done
done

# The installed vxbatchrun finds the installed library (run path) and its language files.
unset LD_LIBRARY_PATH
loaded=$(ldd "$root/bin/vxbatchrun" | sed -n 's/^[[:space:]]*libvxsrvlib\.so\.7 => \(.*\) (0x.*/\1/p')
[ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$(readlink -f "$libdir/libvxsrvlib.so.7")" ] ||
  fail "vxbatchrun loads '$loaded', not the installed library"
"$root/bin/vxbatchrun" -gen_full "$sample/orders.vxf" "$sample/orders.xml" "$work/batch.pdf" pdf \
  > "$work/batch.log" || { cat "$work/batch.log"; fail "the installed vxbatchrun failed"; }
check_pdf "$work/batch.pdf"

# Scripts: the installed library opens the script module from <libdir>/vexil/ when a report first
# runs a script (the fixture's scripts change its heading).
[ -f "$libdir/vexil/libvxjsc.so" ] || fail "the script module is not installed in $libdir/vexil"
fixtures=$src/tests/fixtures/server
"$root/bin/vxbatchrun" -gen_full "$fixtures/scripted.json" "$fixtures/scripted.xml" \
  "$work/scripted.pdf" pdf > "$work/scripted.log" || { cat "$work/scripted.log"; fail "the scripted export failed"; }
pdftotext "$work/scripted.pdf" - | grep -q "Scripted 42" ||
  { cat "$work/scripted.log"; fail "the installed library ran no script"; }
echo "install test: passed"
