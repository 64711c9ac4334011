#!/usr/bin/env bash
# Fails when a binary imports a DLL that is neither a Windows system DLL nor one of ours.
set -euo pipefail
objdump=$1; shift
allowed='^(kernel32|user32|advapi32|shell32|shlwapi|ole32|oleaut32|version|setupapi|cfgmgr32|wintrust|crypt32|netapi32|wtsapi32|secur32|wlanapi|psapi|ws2_32|userenv|msvcrt|ntdll|rpcrt4|gdi32|comctl32|bcrypt|iphlpapi|api-ms-win-[a-z0-9-]+|vxlogger|tolvar)\.dll$'
status=0
for f in "$@"; do
  "$objdump" -f "$f" | grep -q 'pei-x86-64' || { echo "$f: not a PE32+ x64 image"; status=1; }
  while read -r dll; do
    lower=$(echo "$dll" | tr 'A-Z' 'a-z')
    if ! [[ $lower =~ $allowed ]]; then
      echo "$(basename "$f") imports $dll, which is not a system DLL"
      status=1
    fi
  done < <("$objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p')
  echo "$(basename "$f"): $("$objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
done
exit $status
