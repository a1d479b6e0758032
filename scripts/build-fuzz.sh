#!/usr/bin/env bash
# build-fuzz.sh -- builds every libFuzzer target in build/fuzz. The game code needs clang 18 or newer,
# newer than Debian 12's default clang (14): this installs Debian's clang-19 with its libFuzzer runtime
# when they are missing (root or sudo needed then), configures with it and builds halvo_fuzz_targets.
# Arguments go to the build (for example: --target rzip_fuzz).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh" clang-19 libclang-rt-19-dev
dir="$here/build/fuzz"
CC=clang-19 CXX=clang++-19 cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVO_FUZZ=ON \
  -DHALVO_BENCH=OFF >/dev/null
if [ $# -eq 0 ]; then set -- --target halvo_fuzz_targets; fi
cmake --build "$dir" -j "${HALVO_JOBS:-$(nproc)}" "$@"
echo "[fuzz] targets in $dir/fuzz"
