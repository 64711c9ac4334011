#!/usr/bin/env bash
# Runs the live SMBIOS test with made-up firmware texts. Wine builds its SMBIOS table from
# /sys/class/dmi/id, which this machine lacks; a private mount namespace (root only) with a
# tmpfs over /sys/class gives it ours, so real strings reach GetSystemFirmwareTable.
#   fake_dmi.sh WINE_RUN TEST_EXE WORK_DIR GTEST_FILTER
# The test programs compare with the texts given in TOLVAR_EXPECT_*. Exit 77 (skipped) when
# mount namespaces are not available.
set -euo pipefail
wine_run=$1
exe=$2
work=$3
filter=$4
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "skipped: no private mount namespace (needs root and unshare)"
  exit 77
fi
mkdir -p "$work/sysclass"
export TOLVAR_EXPECT_BIOS_VENDOR="Fake Firmware Inc." TOLVAR_EXPECT_SKU=C233 TOLVAR_EXPECT_SERIAL=SN-FAKE-0001
exec unshare -m --propagation private bash -euo pipefail -c '
  work=$1; wine_run=$2; exe=$3; filter=$4
  mount --bind /sys/class "$work/sysclass"
  mount -t tmpfs tmpfs /sys/class
  for entry in "$work"/sysclass/*; do ln -s "$entry" "/sys/class/$(basename "$entry")"; done
  mkdir -p /sys/class/dmi/id
  dmi=/sys/class/dmi/id
  printf "%s\n" "$TOLVAR_EXPECT_BIOS_VENDOR" > $dmi/bios_vendor
  echo "FB 7.12" > $dmi/bios_version
  echo "03/04/2025" > $dmi/bios_date
  echo "Veltrix" > $dmi/sys_vendor
  echo "Book 14 Pro" > $dmi/product_name
  echo "Rev 3" > $dmi/product_version
  printf "%s\n" "$TOLVAR_EXPECT_SERIAL" > $dmi/product_serial
  printf "%s\n" "$TOLVAR_EXPECT_SKU" > $dmi/product_sku
  echo "Book" > $dmi/product_family
  echo "Veltrix Boards" > $dmi/board_vendor
  echo "MB-77" > $dmi/board_name
  echo "1.1" > $dmi/board_version
  echo "BSN-FAKE" > $dmi/board_serial
  echo "Board Tag" > $dmi/board_asset_tag
  echo "Veltrix Chassis" > $dmi/chassis_vendor
  echo "10" > $dmi/chassis_type
  echo "CV 2" > $dmi/chassis_version
  echo "CSN-FAKE" > $dmi/chassis_serial
  echo "Chassis Tag" > $dmi/chassis_tag
  exec "$wine_run" "$exe" --gtest_color=no --gtest_filter="$filter"
' fake-dmi "$work" "$wine_run" "$exe" "$filter"
