#!/usr/bin/env bash
# stop-server.sh DIR LOG_COPY
#
# Stops the server that start-server.sh started in DIR, keeps a copy of
# its log at LOG_COPY for looking into failed tests, and removes DIR.
set -euo pipefail
dir=$1 log_copy=$2
source "$(dirname "$0")/server-user.sh"

[ -d "$dir" ] || exit 0
status=0
stop_server "$dir" fast || status=$?
if [ -f "$dir/server.log" ]; then
  cp "$dir/server.log" "$log_copy"
  echo "server log kept at $log_copy"
fi
rm -rf "$dir"
exit "$status"
