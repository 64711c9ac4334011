#!/usr/bin/env bash
set -euo pipefail
build=$1 source=$2 toolchain=$3
work="$build/package-test"
rm -rf "$work"
cmake --install "$build" --prefix "$work/sdk" >/dev/null
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DTolvar_DIR="$work/sdk/lib/cmake/Tolvar" >/dev/null
cmake --build "$work/build" >/dev/null
cp "$work/sdk/bin/Tolvar.dll" "$work/sdk/bin/VxLogger.dll" "$work/build/"
out=$("$build/wine-run" "$work/build/consumer.exe" </dev/null 2>&1 | tr -d '\r')
echo "$out"
[ "$out" = "consumer: 192.168.1.1 is an IPv4 address" ]
