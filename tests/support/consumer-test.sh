#!/usr/bin/env bash
# Installs the library into a scratch prefix, builds a small Windows program against it with
# find_package(Tolvar), as a consumer project would, runs it under Wine and compares its output.
#   consumer-test.sh BUILD SOURCE TOOLCHAIN WORK PROGRAM EXPECTED [NAME=VALUE...]
# WORK is the scratch folder's name under BUILD; NAME=VALUE pairs are set for the program.
set -euo pipefail
build=$1 source=$2 toolchain=$3 name=$4 program=$5 expected=$6
shift 6
work="$build/$name"
rm -rf "$work"
cmake --install "$build" --prefix "$work/sdk" >/dev/null
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DTolvar_DIR="$work/sdk/lib/cmake/Tolvar" >/dev/null
cmake --build "$work/build" >/dev/null
cp "$work/sdk/bin/Tolvar.dll" "$work/sdk/bin/VxLogger.dll" "$work/build/"
out=$(env "$@" "$build/wine-run" "$work/build/$program" </dev/null 2>&1 | tr -d '\r')
echo "$out"
[ "$out" = "$expected" ]
