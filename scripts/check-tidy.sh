#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every C++ source the
# clang preset compiles, and fails on any warning. Configures the clang preset
# if it is not yet; the generated sources (moc, uic) are not checked. Costs
# about four times a compile of the tree: some 45 CPU-minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -f build/clang/compile_commands.json ] || cmake --preset clang
# The generated headers the sources include.
cmake --build --preset clang --target autogen
dirs='platform|host|feedback|forms|library|protocol|server|workstation|testing|tests|bench'
root="$(pwd)"
run-clang-tidy -quiet -p build/clang -j "${JOBS:-$(nproc)}" \
  -header-filter="^${root}/(${dirs})/" \
  "^${root}/(${dirs})/.*\.cpp$"
