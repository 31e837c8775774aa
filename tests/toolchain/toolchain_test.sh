#!/bin/bash
# Builds programs for the runtime outside the project's tree, with what
# cmake --install puts under a prefix, and runs them with its os2run.
#   toolchain_test.sh install BUILD PREFIX    installs the build tree
#   toolchain_test.sh remove PREFIX           removes the prefix again
#   toolchain_test.sh CASE PREFIX FIXTURES    drivers, package, make or headers
# Each case builds in a scratch folder of its own outside the tree.
set -eu

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a command that must succeed and print nothing (no warnings).
quiet() {
    local said
    said=$("$@" 2>&1) || fail "$* failed: $said"
    [ -z "$said" ] || fail "$* said: $said"
}

# expect_run WANT_RC COMMAND...: the program's exit code must be WANT_RC.
expect_run() {
    local want=$1 rc=0
    shift
    "$P/bin/os2run" "$@" || rc=$?
    [ $rc = "$want" ] || fail "os2run $*: exit code $rc, not $want"
}

# expect_file FILE TEXT: the file holds exactly TEXT.
expect_file() {
    local got
    got=$(cat "$1") || fail "no $1"
    [ "$got" = "$2" ] || fail "$1 holds '$got', not '$2'"
}

# expect_format FILE MAGIC: the file starts with MAGIC.
expect_format() {
    [ "$(head -c ${#2} "$1")" = "$2" ] || fail "$1 does not start with $2"
}

case_drivers() {
    # One C file, compiled and linked at once and wrapped into a program.
    quiet "$P/bin/os2-cc" -O2 -Wall -Wextra count.c -o count.exe -los2
    expect_format count.exe MZ
    expect_run 2 count.exe alpha "two words" >count.txt
    expect_file count.txt "$(printf '5 alpha\n9 two words')"

    # Two C++ files, one compiled apart, linked from an object.
    quiet "$P/bin/os2-c++" -O2 -Wall -Wextra -c shapes.cpp -o shapes.o
    quiet "$P/bin/os2-c++" -O2 -Wall -Wextra report.cpp shapes.o -o report.exe -los2
    expect_run 21 report.exe areas.txt
    expect_file areas.txt "$(printf 'rectangle 12\nrectangle 9\npoint 0')"
}

case_package() {
    local log
    log=$("${CMAKE:-cmake}" -S . -B build -G Ninja -DCMAKE_PREFIX_PATH="$P" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" 2>&1 &&
          "${CMAKE:-cmake}" --build build 2>&1) || fail "the outside project does not build: $log"
    expect_format build/sum.exe MZ
    expect_run 42 build/sum.exe 4 17
    expect_run 21 build/report.exe areas.txt
    expect_file areas.txt "$(printf 'rectangle 12\nrectangle 9\npoint 0')"
}

case_make() {
    local log
    log=$(make CC="$P/bin/os2-cc" 2>&1) || fail "make: $log"
    # A name without .exe stays an ELF image, with no host library in it.
    expect_format calc $'\177ELF'
    readelf -d calc | grep -q 'NEEDED.*libm' && fail "calc needs the host's libm"
    expect_run 35 ./calc "3 4 + 5 *"
    expect_run 255 ./calc "1 +"
}

# Every public header compiles alone as C99, C11 and C++20, and the limits
# are those of the machine.
case_headers() {
    local source=$1 list=headers.txt
    (cd "$source/include" && find . -name '*.h') >$list
    (cd "$source/platform/include" && find . -name '*.h') >>$list
    [ -s $list ] || fail "no headers in $source"
    sed -i 's|^\./||' $list
    export P
    xargs -P 8 -I '{}' bash -c '
        for compiler in "os2-cc -std=c99 -x c" "os2-cc -std=c11 -x c" "os2-c++ -std=c++20 -x c++"; do
            said=$(echo "#include <{}>" | $P/bin/$compiler -Wall -Wextra -Werror -Wsystem-headers -fsyntax-only - 2>&1) ||
                { echo "{} ($compiler): $said"; exit 255; }
        done' <$list || fail "headers that do not compile alone"
    for compiler in "os2-cc -std=c99 -x c" "os2-cc -std=c11 -x c -funsigned-char" \
                    "os2-c++ -std=c++20 -x c++" "os2-c++ -std=c++20 -x c++ -funsigned-char"; do
        quiet $P/bin/$compiler -Wall -Wextra -Werror -fsyntax-only limits_check.c
    done
}

what=$1
case $what in
install)
    rm -rf "$3"
    "${CMAKE:-cmake}" --install "$2" --prefix "$3" >/dev/null
    exit ;;
remove)
    rm -rf "$2"
    exit ;;
esac

P=$2
fixtures=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvx0-$what.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
case $what in
drivers) cp "$fixtures"/drivers/* "$scratch" ;;
package) cp "$fixtures"/package/* "$fixtures"/drivers/*.cpp "$fixtures"/drivers/*.h "$scratch" ;;
make) cp "$fixtures"/make/* "$scratch" ;;
headers) cp "$fixtures"/headers/* "$scratch" ;;
*) fail "no case $what" ;;
esac
cd "$scratch"
"case_$what" "${@:4}"
