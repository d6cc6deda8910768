#!/usr/bin/env bash
# Builds a static, HTTP-only libcurl (no TLS) for i686-w64-mingw32 from
# Debian's own curl source package, once per machine and source version.
# Prints the install prefix (include/, lib/libcurl.a) on its last line.
#
#   scripts/build-curl.sh            build if missing, print the prefix
#   DRIVESWEEP_CURL_CACHE=dir ...    use another cache folder
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
toolchain="$root/cmake/toolchain-uninstaller-i686-w64-mingw32.cmake"
cache=${DRIVESWEEP_CURL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drivesweep}
jobs=${DRIVESWEEP_JOBS:-2}

# Pin to the version the archive serves for this machine.
version=$(apt-cache policy curl | sed -n 's/^ *Candidate: *//p' | head -n1)
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  echo "build-curl: no candidate version of curl in the package lists" >&2
  exit 1
fi
key="curl-${version//[:~+]/_}-i686-w64-mingw32-http"
prefix="$cache/$key"

if [ -f "$prefix/.complete" ] && [ -f "$prefix/lib/libcurl.a" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# One build at a time per machine; a second caller waits and reuses it.
exec 9>"$cache/$key.lock"
flock 9
if [ -f "$prefix/.complete" ] && [ -f "$prefix/lib/libcurl.a" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "$cache/$key.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "build-curl: fetching the curl $version source package" >&2
(cd "$work" && apt-get source -qq "curl=$version" >/dev/null 2>"$work/apt-source.log") || {
  cat "$work/apt-source.log" >&2
  echo "build-curl: apt-get source curl=$version failed (is a deb-src entry set up? run scripts/deps.sh)" >&2
  exit 1
}
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'curl-*' | head -n1)
[ -n "$src" ] || { echo "build-curl: unpacked source not found in $work" >&2; exit 1; }

echo "build-curl: building static libcurl for mingw ($src)" >&2
rm -rf "$prefix"
cmake -S "$src" -B "$work/build" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DENABLE_MANUAL=OFF -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF \
  -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
  -DCURL_ENABLE_SSL=OFF -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=OFF \
  -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
  -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
  -DENABLE_THREADED_RESOLVER=ON -DENABLE_UNICODE=OFF \
  >"$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 20 "$work/install.log" >&2; exit 1; }
[ -f "$prefix/lib/libcurl.a" ] || { echo "build-curl: $prefix/lib/libcurl.a missing after install" >&2; exit 1; }
echo "$version" >"$prefix/.complete"
echo "$prefix"
