#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds what the workstation needs (the
# module, its libraries and the workstation, no tests or benchmarks), and opens
# the workstation on its embedded demo store. Arguments go to the workstation
# (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
if [ ! -x build/default/bin/workstation ]; then
  echo "First build of the workstation: about 3 minutes on two cores; later runs rebuild only what changed."
fi
cmake --preset default
cmake --build --preset workstation
exec build/default/bin/workstation "$@"
