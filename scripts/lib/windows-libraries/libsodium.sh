#!/usr/bin/env bash
# Builds libsodium for Windows from its source tree into a prefix: the static archive and
# headers, with its own pkg-config file.
# usage: VELMO_JOBS=N libsodium.sh SOURCE PREFIX VERSION     (run by scripts/windows-libraries)
set -euo pipefail
source=${1:?source folder} prefix=${2:?install prefix}
cd "$source"
autoreconf -fi
./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
  --enable-minimal --disable-dependency-tracking CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-O2
make -j "$VELMO_JOBS"
make install
