#!/usr/bin/env bash
# start-pgbouncer.sh DIR PORT SERVER_DIR SERVER_PORT USERLIST
#
# Starts a throwaway PgBouncer in front of a server that start-server.sh set
# up (its socket directory SERVER_DIR, port SERVER_PORT), as that server's
# user, in transaction pooling: its config, log and pid file in DIR, reachable
# only through the Unix socket DIR/.s.PGSQL.PORT (no TCP), DIR closed to
# everyone but that user (and root). Clients log in with the passwords of
# USERLIST (PgBouncer's auth file: "role" "password" a line), which PgBouncer
# also logs in to the server with; at most three server connections per
# database and role, handed out in turn rather than the last used first, so
# that consecutive transactions of one client run on different server
# connections.
set -euo pipefail
dir=$1 port=$2 server_dir=$3 server_port=$4 userlist=$5
source "$(dirname "$0")/server-user.sh"

pgbouncer_bin=${USERIDEA_PGBOUNCER:-/usr/sbin/pgbouncer}
[ -x "$pgbouncer_bin" ] || {
  echo "no PgBouncer at $pgbouncer_bin: install the pgbouncer package (scripts/setup.sh)" >&2
  exit 1
}

rm -rf "$dir"
mkdir -m 700 "$dir"
cp "$userlist" "$dir/userlist.txt"
cat >"$dir/pgbouncer.ini" <<INI
[databases]
* = host=$server_dir port=$server_port

[pgbouncer]
listen_port = $port
unix_socket_dir = $dir
unix_socket_mode = 0700
auth_type = scram-sha-256
auth_file = $dir/userlist.txt
pool_mode = transaction
default_pool_size = 3
server_round_robin = 1
max_client_conn = 100
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
INI
[ "$server_user" = "$(id -un)" ] || chown -R "$server_user": "$dir"

run=("$pgbouncer_bin" -d "$dir/pgbouncer.ini")
[ "$(id -u)" -ne 0 ] || run=(runuser -u "$server_user" -- "${run[@]}")
if ! "${run[@]}"; then
  echo "PgBouncer did not start; its log:" >&2
  cat "$dir/pgbouncer.log" >&2 || true
  exit 1
fi
for _ in $(seq 100); do
  [ -S "$dir/.s.PGSQL.$port" ] && exit 0
  sleep 0.1
done
echo "PgBouncer's socket did not appear; its log:" >&2
cat "$dir/pgbouncer.log" >&2 || true
exit 1
