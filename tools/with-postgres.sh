#!/usr/bin/env bash
# tools/with-postgres.sh COMMAND...
# Runs COMMAND with a PostgreSQL server of its own: a temporary cluster on 127.0.0.1 and a
# free port, a database "ofertix" owned by the user "ofertix" with a password, and
# OFERTIX_TEST_POSTGRES=postgresql://ofertix:PASSWORD@127.0.0.1:PORT/ofertix exported; the same
# for a member who may read and write the history's tables (OFERTIX_TEST_POSTGRES_MEMBRO) and a
# reader whose transactions are read-only and who may hold one connection at a time
# (OFERTIX_TEST_POSTGRES_LEITOR).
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
CREATE ROLE ofertix_membro LOGIN PASSWORD :'senha';
CREATE ROLE ofertix_leitor LOGIN PASSWORD :'senha' CONNECTION LIMIT 1;
ALTER ROLE ofertix_leitor SET default_transaction_read_only = on;
SQL
# A team member may read and write the history's tables, a reader only read them; neither owns
# them (so neither sees the server's statistics of them, nor may analyse them).
"${as_owner[@]}" "$bindir/psql" -h "$work" -p "$port" -U postgres -d ofertix -q -v ON_ERROR_STOP=1 <<SQL
ALTER DEFAULT PRIVILEGES FOR ROLE ofertix IN SCHEMA public
    GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO ofertix_membro;
ALTER DEFAULT PRIVILEGES FOR ROLE ofertix IN SCHEMA public
    GRANT USAGE, SELECT ON SEQUENCES TO ofertix_membro;
ALTER DEFAULT PRIVILEGES FOR ROLE ofertix IN SCHEMA public GRANT SELECT ON TABLES TO ofertix_leitor;
SQL

export OFERTIX_TEST_POSTGRES="postgresql://ofertix:$password@127.0.0.1:$port/ofertix"
export OFERTIX_TEST_POSTGRES_MEMBRO="postgresql://ofertix_membro:$password@127.0.0.1:$port/ofertix"
export OFERTIX_TEST_POSTGRES_LEITOR="postgresql://ofertix_leitor:$password@127.0.0.1:$port/ofertix"
status=0
"$@" || status=$?
exit $status
