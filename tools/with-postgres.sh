#!/usr/bin/env bash
# tools/with-postgres.sh COMMAND...
# Runs COMMAND with a PostgreSQL server of its own: a temporary cluster on 127.0.0.1 and a
# free port, a database "ofertix" owned by the user "ofertix" with a password, and
# OFERTIX_TEST_POSTGRES=postgresql://ofertix:PASSWORD@127.0.0.1:PORT/ofertix exported.
# The server is stopped and its folder removed when the command ends; the command's status
# is the script's. Without PostgreSQL installed the command runs without it.
set -euo pipefail

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z $bindir || ! -x $bindir/initdb ]]; then
    echo "PostgreSQL is not installed: running without the price history's server tests."
    exec "$@"
fi

# initdb refuses to run as root: the cluster belongs to the postgres user then.
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
    as_owner=(runuser -u postgres --)
fi

work=$(mktemp -d -t ofertix-pg.XXXXXX)
chmod 755 "$work"
if ((${#as_owner[@]})); then chown postgres: "$work"; fi
data="$work/data"
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

stop() {
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT

"${as_owner[@]}" "$bindir/initdb" -D "$data" -U postgres -A trust --no-sync -E UTF8 \
    --locale=C.UTF-8 >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log"; exit 1; }
cat >"$data/pg_hba.conf" <<HBA
local all postgres trust
host all all 127.0.0.1/32 scram-sha-256
HBA
"${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -w -l "$work/server.log" \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $work -c fsync=off" start >/dev/null
"${as_owner[@]}" "$bindir/psql" -h "$work" -p "$port" -U postgres -d postgres -q \
    -v ON_ERROR_STOP=1 -v senha="$password" <<SQL
CREATE ROLE ofertix LOGIN PASSWORD :'senha';
CREATE DATABASE ofertix OWNER ofertix;
SQL

export OFERTIX_TEST_POSTGRES="postgresql://ofertix:$password@127.0.0.1:$port/ofertix"
status=0
"$@" || status=$?
exit $status
