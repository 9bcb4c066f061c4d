#!/usr/bin/env bash
# Builds Brotli's decoder for Windows from its source tree into a prefix: static archives
# and headers only, whatever the release calls its targets. 1.0 builds both kinds and names
# the static archives *-static, 1.1 builds what BUILD_SHARED_LIBS says under the plain
# names. Its own pkg-config files name the shared ones in 1.0: ours instead.
# usage: VELMO_JOBS=N brotli.sh SOURCE PREFIX VERSION     (run by scripts/windows-libraries)
set -euo pipefail
source=${1:?source folder} prefix=${2:?install prefix} version=${3:?source version}
root="$(cd "$(dirname "$0")/../../.." && pwd)"
cmake -S "$source" -B "$source/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBROTLI_DISABLE_TESTS=ON -DBROTLI_BUILD_TOOLS=OFF -Wno-dev
cmake --build "$source/build" -j "$VELMO_JOBS"
cmake --install "$source/build" --prefix "$prefix"
libs=""
for lib in brotlidec brotlicommon; do
  if [[ -f $prefix/lib/lib$lib-static.a ]]; then libs+=" -l$lib-static"; else libs+=" -l$lib"; fi
done
rm -rf "$prefix/bin" "$prefix"/lib/*.dll.a "$prefix"/lib/pkgconfig/*.pc
mkdir -p "$prefix/lib/pkgconfig"
printf '%s\n' "prefix=$prefix" "Name: libbrotlidec" "Description: Brotli decoder for Windows" \
  "Version: ${version%%-*}" "Cflags: -I\${prefix}/include" "Libs: -L\${prefix}/lib$libs" \
  >"$prefix/lib/pkgconfig/libbrotlidec.pc"
