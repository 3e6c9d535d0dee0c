#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds with warnings as errors and runs
# every test. Pass "sanitize" to build and test under ASan and UBSan instead.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci}"

bash scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
# As many tests at a time as there are cores: more only slows a small machine.
ctest --preset "$preset" -j "$(nproc)"
