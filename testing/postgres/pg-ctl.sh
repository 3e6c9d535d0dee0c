#!/usr/bin/env bash
# pg-ctl.sh DIR stop MODE | DIR begin-stop | DIR start | DIR promote
#
# Stops (fast, smart or immediate) or starts again the server that
# start-server.sh set up in DIR, keeping its cluster: for tests that take a
# server of their own down and up under a session. begin-stop starts a smart
# shutdown without waiting for it: the server refuses new sessions until its
# open ones end. promote ends a standby's recovery (start-standby.sh) and
# waits until it takes changes.
set -euo pipefail
dir=$1 action=$2
source "$(dirname "$0")/server-user.sh"

case "$action" in
  stop) stop_server "$dir" "$3" ;;
  begin-stop) as_server_user pg_ctl -D "$dir/data" stop -m smart -W >/dev/null ;;
  start) start_server "$dir" ;;
  promote) as_server_user pg_ctl -D "$dir/data" promote -w -t 60 >/dev/null ;;
  *) echo "unknown action '$action'" >&2; exit 2 ;;
esac
