#!/usr/bin/env bash
# The price history on a team's PostgreSQL server, from the Windows bench under Wine (libpq,
# OpenSSL and Qt's PostgreSQL driver cross-built): a server that takes the connection and
# never answers, and a port where nothing listens, each told in Portuguese within the
# connection's time; with the test command's server (OFERTIX_TEST_POSTGRES, from
# tools/with-postgres.sh), a priced proposal recorded and its prices found again, and TLS
# asked of a server without it told as such (which only a libpq built with OpenSSL can say).
#   check_history_server.sh WORK BENCH WINE
# Run by test.sh after the test programs (tst_history empties the server's history).
# Results go to WORK/server-results.txt, a "NAME STATUS" line each.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${1:?work folder}
bench=${2:?bench program}
wine=${3:?wine}
# shellcheck source=wine.sh
source "$here/wine.sh"
begin_checks "$work" server

bench_history() { # LOG PASSWORD OPERATION LOCATION [ARGUMENTS...]
    local log=$1 password=$2
    shift 2
    (cd "$dir" && OFERTIX_HISTORICO_SENHA=$password exec timeout 300 "$wine" "$bench" "$@") \
        >"$log" 2>&1
}
expect_failure() { # NAME LOG STATUS TEXT
    # Ended by itself (timeout's 124 would be a freeze), failing, saying why.
    [[ $3 -ne 0 && $3 -ne 124 ]] && grep -qF "$4" "$2"
    local status=$?
    ((status)) && { echo "$1 (status $3):" && cat "$2"; } >&2
    record "$1" "$status"
}

# A server that takes the connection and never answers (a VPN gone quiet).
python3 - "$dir/porta" <<'PY' &
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
while True:
    held.append(s.accept()[0])
PY
quiet=$!
for ((waited = 0; waited < 600; ++waited)); do
    [[ -s $dir/porta ]] && break
    sleep 0.1
done
port=$(cat "$dir/porta" 2>/dev/null)
bench_history "$dir/quiet.log" senha history-stats \
    "postgresql://ofertix@127.0.0.1:$port/ofertix?connect_timeout=3"
expect_failure "server:never-answers" "$dir/quiet.log" $? "o servidor não respondeu a tempo"
kill "$quiet" 2>/dev/null
wait "$quiet" 2>/dev/null

# Nothing listens there any more.
bench_history "$dir/refused.log" senha history-stats "postgresql://ofertix@127.0.0.1:$port/ofertix"
expect_failure "server:refused" "$dir/refused.log" $? "o servidor recusou a conexão"

if [[ -z ${OFERTIX_TEST_POSTGRES:-} ]]; then
    echo "Windows: no PostgreSQL server for the history's checks (tools/with-postgres.sh starts one)" >&2
    record "server:test-server" 1
    exit 0
fi
# The address without its password, which goes through the environment.
read -r location password < <(python3 - "$OFERTIX_TEST_POSTGRES" <<'PY'
import sys, urllib.parse
u = urllib.parse.urlsplit(sys.argv[1])
netloc = "%s@%s:%d" % (u.username, u.hostname, u.port)
print(urllib.parse.urlunsplit((u.scheme, netloc, u.path, "", "")), urllib.parse.unquote(u.password))
PY
)
mkdir -p "$dir/propostas"
cp "$root/tests/fixtures/e2e_proposta_salva.txt" "$dir/propostas/"
bench_history "$dir/import.log" "$password" history-import "$location" "$(windows_path "$dir/propostas")"
status=$?
# Recorded, or in place of the same proposal recorded by an earlier run.
grep -Eq "1 files: (1 recorded, 0|0 recorded, 1) replaced" "$dir/import.log" && ((status == 0))
status=$?
((status)) && cat "$dir/import.log" >&2
record "server:records" "$status"
bench_history "$dir/suggest.log" "$password" history-suggest "$location" \
    "$(windows_path "$root/tests/fixtures/e2e_proposta.txt")"
status=$?
# Every item of the body's file, as the supplier priced it before.
grep -q "5 de 5 itens com preço anterior" "$dir/suggest.log" && ((status == 0))
status=$?
((status)) && cat "$dir/suggest.log" >&2
record "server:suggests" "$status"

bench_history "$dir/tls.log" "$password" history-stats "$location?sslmode=require"
expect_failure "server:tls-asked" "$dir/tls.log" $? "o servidor não aceita conexão segura (TLS)"
exit 0
