#!/usr/bin/env bash
# Puts back what setup.d/40-streams-fixtures.sh added to the prefix.
exec bash "$(cd "$(dirname "$0")" && pwd)/../setup.d/40-streams-fixtures.sh" "$1" "$2" down
