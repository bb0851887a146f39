#!/usr/bin/env bash
# Fresh machine -> dependencies, build, full test run.
#   RINGLET_TEST_ASAN=0  skip the ASan/UBSan build and its test run
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ "${RINGLET_TEST_ASAN:-1}" = 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRINGLET_SANITIZE=ON -DRINGLET_BENCH=OFF
  cmake --build build-asan -j "$jobs"
  (cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 900 -LE no-asan)
fi
