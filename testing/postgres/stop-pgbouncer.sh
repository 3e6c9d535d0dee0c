#!/usr/bin/env bash
# stop-pgbouncer.sh DIR
#
# Stops the PgBouncer that start-pgbouncer.sh started in DIR and removes DIR.
set -euo pipefail
dir=$1
[ -d "$dir" ] || exit 0
if [ -f "$dir/pgbouncer.pid" ]; then
  pid=$(cat "$dir/pgbouncer.pid")
  kill -INT "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
fi
rm -rf "$dir"
