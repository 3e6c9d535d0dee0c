# Sourced by the server scripts: runs PostgreSQL's programs as the user the
# server belongs to, and starts and stops it. PostgreSQL refuses to run as
# root, so under root (as in CI) that is the postgres system user; otherwise
# the current user.

pg_bindir=${USERIDEA_PG_BINDIR:-/usr/lib/postgresql/15/bin}

if [ "$(id -u)" -eq 0 ]; then
  server_user=postgres
  id -u "$server_user" >/dev/null 2>&1 || {
    echo "run as root, but there is no '$server_user' user to run PostgreSQL as" >&2
    exit 1
  }
else
  server_user=$(id -un)
fi

# as_server_user PROGRAM ARGS...: one of PostgreSQL's programs, as the server's user.
as_server_user() {
  local program="$pg_bindir/$1"
  shift
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$server_user" -- "$program" "$@"
  else
    "$program" "$@"
  fi
}

# start_server DIR: starts the server whose cluster is DIR/data, logging to
# DIR/server.log; shows the log when it does not come up.
start_server() {
  if ! as_server_user pg_ctl -D "$1/data" -l "$1/server.log" -w -t 60 start >/dev/null; then
    echo "PostgreSQL did not start; its log:" >&2
    cat "$1/server.log" >&2
    return 1
  fi
}

# stop_server DIR MODE: stops the server whose cluster is DIR/data, if it runs.
stop_server() {
  local data="$1/data"
  [ -f "$data/postmaster.pid" ] || return 0
  as_server_user pg_ctl -D "$data" stop -m "$2" -w -t 60 >/dev/null
}
