#!/usr/bin/env bash
# Puts back what setup.d/30-files-fixtures.sh added to the prefix.
exec bash "$(cd "$(dirname "$0")" && pwd)/../setup.d/30-files-fixtures.sh" "$1" "$2" down
