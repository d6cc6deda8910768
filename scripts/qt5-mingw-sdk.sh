#!/usr/bin/env bash
# Unpacks the Qt 5.15 SDK for i686-w64-mingw32 (../shared/qt5-mingw32 beside
# the repository) into a cache folder outside the source tree, once per SDK
# version, with the SDK's own install script. Prints the SDK prefix on its
# last line.
#
#   scripts/qt5-mingw-sdk.sh              unpack if missing, print the prefix
#   DRIVESWEEP_QT5_MINGW_SDK=dir ...      take the SDK (tarball + script) from dir
#   DRIVESWEEP_QT5_MINGW_CACHE=dir ...    unpack below another cache folder
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
sdk=${DRIVESWEEP_QT5_MINGW_SDK:-$root/../shared/qt5-mingw32}
cache=${DRIVESWEEP_QT5_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drivesweep}

tarball=$(find "$sdk" -maxdepth 1 -name 'qt5*-mingw32-*-sdk.tar.xz' 2>/dev/null | sort | tail -n1)
installer="$sdk/install-qt5-mingw.sh"
if [ -z "$tarball" ] || [ ! -f "$installer" ]; then
  echo "qt5-mingw-sdk: no SDK tarball and install-qt5-mingw.sh in $sdk" >&2
  exit 1
fi

# The cache key names the SDK file and its contents, so a new SDK (or a
# rebuilt one under the same name) lands in a folder of its own.
sum=$(sha256sum "$tarball" | cut -c1-12)
name=$(basename "$tarball" .tar.xz)
key="${name}-${sum}"
prefix="$cache/$key"

ready() { [ -f "$prefix/.complete" ] && [ -f "$prefix/cmake/toolchain-i686-w64-mingw32-posix.cmake" ]; }

if ready; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# One unpack at a time per machine; a second caller waits and reuses it.
exec 9>"$cache/$key.lock"
flock 9
if ready; then
  echo "$prefix"
  exit 0
fi

echo "qt5-mingw-sdk: unpacking $(basename "$tarball") into $prefix" >&2
rm -rf "$prefix"
sh "$installer" "$tarball" "$prefix" >&2
touch "$prefix/.complete"
echo "$prefix"
