#!/usr/bin/env bash
# start-standby.sh PRIMARY_DIR DIR PORT SUPERUSER NAME
#
# Makes a streaming standby of the server that start-server.sh started in
# PRIMARY_DIR: a base backup (pg_basebackup) into DIR/data, streaming from
# the primary's socket as application NAME, listening on its own socket
# DIR/.s.PGSQL.PORT with the primary's settings otherwise. Once it streams,
# the primary names it in synchronous_standby_names, so that a commit the
# primary reports done is on the standby too (synchronous_commit on, as the
# store's change functions set it, waits for the standby's flush). The
# standby itself gets no synchronous_standby_names: once promoted it commits
# alone. Stopped and removed by stop-server.sh DIR.
set -euo pipefail
primary=$1 dir=$2 port=$3 superuser=$4 name=$5
source "$(dirname "$0")/server-user.sh"

on_primary() {
  as_server_user psql -X -q -A -t -v ON_ERROR_STOP=1 -h "$primary" -p "$port" -U "$superuser" \
    -d postgres -c "$1"
}

# wait_for SQL WHAT: until SQL on the primary answers t, at most 60 seconds.
wait_for() {
  for _ in $(seq 600); do
    [ "$(on_primary "$1")" = t ] && return 0
    sleep 0.1
  done
  echo "the standby in $dir never became $2; its log:" >&2
  cat "$dir/server.log" >&2 || true
  return 1
}

stop_server "$dir" immediate || true
rm -rf "$dir"
mkdir -m 700 "$dir"
[ "$server_user" = "$(id -un)" ] || chown "$server_user": "$dir"

# -R writes standby.signal and a primary_conninfo, replaced below by one
# that names the standby for synchronous_standby_names. The backup begins
# with a checkpoint at once (-c fast), not one spread over minutes.
as_server_user pg_basebackup -h "$primary" -p "$port" -U "$superuser" -D "$dir/data" \
  -X stream -R -c fast --no-sync >"$dir/basebackup.log" 2>&1 || {
  cat "$dir/basebackup.log" >&2
  exit 1
}

cat >>"$dir/data/postgresql.conf" <<CONF

# The standby's own socket; everything else as on the primary.
unix_socket_directories = '$dir'
CONF
cat >>"$dir/data/postgresql.auto.conf" <<CONF
primary_conninfo = 'host=''$primary'' port=$port user=$superuser application_name=$name'
CONF

start_server "$dir"
wait_for "SELECT count(*) = 1 FROM pg_stat_replication
          WHERE application_name = '$name' AND state = 'streaming'" streaming
on_primary "ALTER SYSTEM SET synchronous_standby_names = '\"$name\"'" >/dev/null
on_primary "SELECT pg_reload_conf()" >/dev/null
wait_for "SELECT count(*) = 1 FROM pg_stat_replication
          WHERE application_name = '$name' AND sync_state = 'sync'" synchronous
echo "PostgreSQL standby $name of $primary running on $dir/.s.PGSQL.$port"
