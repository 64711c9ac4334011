#!/usr/bin/env bash
# Builds tests/documents/json_consumer against the installed SDK, as a consumer project would,
# and runs it under Wine: the JSON exceptions thrown in Tolvar.dll are caught there.
set -euo pipefail
build=$1 source=$2 toolchain=$3
work="$build/json-consumer-test"
rm -rf "$work"
cmake --install "$build" --prefix "$work/sdk" >/dev/null
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DTolvar_DIR="$work/sdk/lib/cmake/Tolvar" >/dev/null
cmake --build "$work/build" >/dev/null
cp "$work/sdk/bin/Tolvar.dll" "$work/sdk/bin/VxLogger.dll" "$work/build/"
out=$(VXLOGGER_FILE=- "$build/wine-run" "$work/build/json_consumer.exe" </dev/null 2>&1 | tr -d '\r')
echo "$out"
[ "$out" = "json consumer: 10 caught, 0 failed" ]
