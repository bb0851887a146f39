#!/usr/bin/env bash
# Fresh machine -> dependencies, build, full test run.
# Then the same tests again in an AddressSanitizer + UndefinedBehaviorSanitizer
# build (RINGLET_TEST_ASAN=0 skips that second pass).
# Tests run one at a time: several of them drive real X servers, browsers and
# softphones, and a busy 2-core machine makes their timing less predictable.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure --timeout 600 --repeat until-pass:2)

if [ "${RINGLET_TEST_ASAN:-1}" = 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRINGLET_SANITIZE=ON -DRINGLET_BENCH=OFF
  cmake --build build-asan -j "$jobs"
  (cd build-asan && ctest --output-on-failure --timeout 900 -LE no-asan --repeat until-pass:2)
fi
