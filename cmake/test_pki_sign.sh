#!/usr/bin/env bash
# Makes one copy of a PE file for the signature tests.
#   test_pki_sign.sh <osslsigncode> <pki-dir> <in> <out> unsigned
#   test_pki_sign.sh <osslsigncode> <pki-dir> <in> <out> signed   <signer> [<nested signer>]
#   test_pki_sign.sh <osslsigncode> <pki-dir> <in> <out> tampered <signer> [<nested signer>]
# "tampered" signs, then changes one byte that the signature's digest covers (a letter of the
# DOS stub's message), so the file still loads but no longer matches its signature.
set -euo pipefail
tool=$1 pki=$2 in=$3 out=$4 mode=$5 signer=${6:-} nested=${7:-}

mkdir -p "$(dirname "$out")"
tmp="$out.tmp$$"
trap 'rm -f "$tmp" "$tmp.2"' EXIT

sign() {  # <signer> <in> <out> [extra options]
  local id=$1 from=$2 to=$3; shift 3
  [ -f "$pki/$id.pem" ] || { echo "test PKI: no signer '$id' in $pki" >&2; exit 1; }
  rm -f "$to"
  "$tool" sign -certs "$pki/$id.pem" -key "$pki/$id.key" -h sha256 -n "Tolvar test file" \
    "$@" -in "$from" -out "$to" >/dev/null
}

case "$mode" in
  unsigned)
    cp -f "$in" "$tmp" ;;
  signed|tampered)
    [ -n "$signer" ] || { echo "test PKI: $mode needs a signer" >&2; exit 1; }
    sign "$signer" "$in" "$tmp"
    if [ -n "$nested" ]; then
      sign "$nested" "$tmp" "$tmp.2" -nest
      mv -f "$tmp.2" "$tmp"
    fi
    if [ "$mode" = tampered ]; then
      offset=$(grep -obUa "program cannot" "$tmp" | head -n1 | cut -d: -f1)
      [ -n "$offset" ] || { echo "test PKI: no DOS stub text to change in $in" >&2; exit 1; }
      printf 'P' | dd of="$tmp" bs=1 seek="$offset" conv=notrunc status=none
    fi ;;
  *)
    echo "test PKI: unknown mode '$mode'" >&2; exit 1 ;;
esac
mv -f "$tmp" "$out"
