#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and opens the workstation on its
# embedded demo store. Arguments go to the workstation (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
exec build/default/bin/workstation "$@"
