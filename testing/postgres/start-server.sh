#!/usr/bin/env bash
# start-server.sh DIR PORT SUPERUSER
#
# Starts a throwaway PostgreSQL server for the tests and the benchmarks (the
# suite's shared server and each PrivateServer): a fresh cluster in
# DIR/data, its log in DIR/server.log, reachable only through the Unix socket
# DIR/.s.PGSQL.PORT (no TCP). DIR and everything in it belong to the server's
# user and nobody else may enter it, so only that user and root can connect.
#
# Who may log in (pg_hba.conf, first matching line wins):
#   local  all  SUPERUSER  trust          the tests' own setup: create databases
#                                         and roles without a password
#   local  all  all        scram-sha-256  every other role logs in with its
#                                         password; a wrong one is refused
#   local  replication  SUPERUSER  trust  a standby's base backup and its WAL
#                                         stream (start-standby.sh)
# There are no host lines: nothing is accepted over TCP.
set -euo pipefail
dir=$1 port=$2 superuser=$3
source "$(dirname "$0")/server-user.sh"

# A server left running by an interrupted run still owns the directory.
stop_server "$dir" immediate || true
rm -rf "$dir"
mkdir -m 700 "$dir"
[ "$server_user" = "$(id -un)" ] || chown "$server_user": "$dir"

as_server_user initdb -D "$dir/data" -U "$superuser" -E UTF8 --locale=C.UTF-8 \
  --no-sync --no-instructions >"$dir/initdb.log" 2>&1 || {
  cat "$dir/initdb.log" >&2
  exit 1
}

cat >"$dir/data/pg_hba.conf" <<HBA
# TYPE  DATABASE  USER          METHOD
local   all       $superuser    trust
local   all       all           scram-sha-256
local   replication $superuser  trust
HBA

# The servers' settings, here and nowhere else: private socket only, enough
# connections for a benchmark with 50 sessions beside the tests, and no
# waiting for the disk (the cluster is thrown away after the run; the centre
# benchmark's --durable turns fsync back on with ALTER SYSTEM).
cat >>"$dir/data/postgresql.conf" <<CONF

listen_addresses = ''
port = $port
unix_socket_directories = '$dir'
unix_socket_permissions = 0700
max_connections = 120
password_encryption = scram-sha-256
fsync = off
synchronous_commit = off
full_page_writes = off
CONF

start_server "$dir"
echo "PostgreSQL running as $server_user on $dir/.s.PGSQL.$port, superuser $superuser"
