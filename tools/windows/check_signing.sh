#!/usr/bin/env bash
# Signs a report with an A1 file through the bench of a build and checks the signed PDF on
# the Linux side, as the signing tests do: pdfsig finds a valid PAdES signature over the whole
# file, OpenSSL verifies the CMS over the signed byte ranges against the test authority and
# finds signing-certificate-v2 and no signing time, and one changed byte breaks it.
#   check_signing.sh WORK BENCH [RUNNER]
# BENCH is an ofertix_bench (the Windows one with RUNNER wine, under tools/windows/test.sh);
# results go to WORK/signing-results.txt, a "NAME STATUS" line each.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${1:?work folder}
bench=${2:?bench program}
runner=${3:-}
# shellcheck source=wine.sh
source "$here/wine.sh"
begin_checks "$work" signing

# A test authority and an e-CNPJ-like A1 holder, as ICP-Brasil shapes them.
password='senha do A1'
cat >"$dir/ca.cnf" <<CNF
[ca]
default_ca = teste
[teste]
dir = $dir
database = $dir/index.txt
serial = $dir/serial
new_certs_dir = $dir
certificate = $dir/ca.pem
private_key = $dir/ca.key
default_md = sha256
policy = livre
copy_extensions = none
unique_subject = no
[livre]
countryName = optional
organizationName = optional
commonName = supplied
[v3_ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
CNF
: >"$dir/index.txt"
echo 01 >"$dir/serial"
cat >"$dir/a1.cnf" <<CNF
[ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = clientAuth, emailProtection
subjectAltName = otherName:2.16.76.1.3.3;PRINTABLESTRING:45218763000141
CNF
made=1
openssl req -x509 -new -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" \
    -days 30 -subj "/C=BR/O=ICP-Brasil/CN=AC Teste Ofertix" -config "$dir/ca.cnf" \
    -extensions v3_ca >"$dir/openssl.log" 2>&1 &&
    openssl req -new -newkey rsa:2048 -nodes -keyout "$dir/a1.key" -out "$dir/a1.csr" \
        -subj "/C=BR/O=ICP-Brasil/CN=COMERCIO HORIZONTE LTDA:45218763000141" \
        >>"$dir/openssl.log" 2>&1 &&
    openssl ca -batch -config "$dir/ca.cnf" -in "$dir/a1.csr" -out "$dir/a1.pem" -days 10 \
        -extfile "$dir/a1.cnf" -extensions ext -notext >>"$dir/openssl.log" 2>&1 &&
    openssl pkcs12 -export -in "$dir/a1.pem" -inkey "$dir/a1.key" -certfile "$dir/ca.pem" \
        -out "$dir/a1.p12" -name a1 -passout "pass:$password" >>"$dir/openssl.log" 2>&1 &&
    openssl pkcs12 -export -legacy -in "$dir/a1.pem" -inkey "$dir/a1.key" \
        -certfile "$dir/ca.pem" -out "$dir/a1-3des.p12" -name a1 -passout "pass:$password" \
        >>"$dir/openssl.log" 2>&1 &&
    # A key whose first CRT exponent is a byte shorter than the primes, as about one key in a
    # hundred is: Wine's import of such a file put it in the wrong place, and the signature made
    # with the key as imported did not verify.
    openssl req -new -key "$root/tests/fixtures/a1_crt_curto.key" -out "$dir/curto.csr" \
        -subj "/C=BR/O=ICP-Brasil/CN=COMERCIO HORIZONTE LTDA:45218763000141" \
        >>"$dir/openssl.log" 2>&1 &&
    openssl ca -batch -config "$dir/ca.cnf" -in "$dir/curto.csr" -out "$dir/curto.pem" -days 10 \
        -extfile "$dir/a1.cnf" -extensions ext -notext >>"$dir/openssl.log" 2>&1 &&
    openssl pkcs12 -export -legacy -in "$dir/curto.pem" -inkey "$root/tests/fixtures/a1_crt_curto.key" \
        -certfile "$dir/ca.pem" -out "$dir/a1-crt-curto.p12" -name a1 -passout "pass:$password" \
        >>"$dir/openssl.log" 2>&1 ||
    made=0
if ((!made)); then
    cat "$dir/openssl.log" >&2
    record "signing:test-certificate" 1
    exit 0
fi

# The bench signs the report of a priced proposal with the A1 file, as OpenSSL 3 writes it
# (AES-256, PBKDF2) and in the older form most authorities and Windows' own export write
# (3DES, SHA-1). Each signed PDF is checked.
check_signed() { # NAME FILE.p12
    local name=$1 pdf="$dir/$1.pdf" report verified printed status
    (cd "$dir" && exec timeout 300 $runner "$bench" pdf-signed \
        "$root/tests/fixtures/e2e_proposta_salva.txt" "$1.pdf" "$2" "$password") \
        >"$dir/$name.log" 2>&1
    [[ -s $pdf ]]
    status=$?
    ((status)) && cat "$dir/$name.log" >&2
    record "signing:$name" "$status"
    ((status)) && return 1

    report=$(pdfsig -nocert "$pdf" 2>&1)
    grep -q "Signature Type: ETSI.CAdES.detached" <<<"$report" &&
        grep -q "Total document signed" <<<"$report" &&
        grep -q "Signature Validation: Signature is Valid" <<<"$report"
    status=$?
    ((status)) && echo "$report" >&2
    record "signing:$name:pdfsig" "$status"

    # The signed byte ranges and the CMS, as /ByteRange names them.
    python3 - "$pdf" "$dir/$name.intervalos" "$dir/$name.p7s" <<'PY' ||
import sys
data = open(sys.argv[1], 'rb').read()
at = data.rindex(b'/ByteRange [')
a, b, c, d = (int(n) for n in data[at + 12:data.index(b']', at)].split())
open(sys.argv[2], 'wb').write(data[a:a + b] + data[c:c + d])
der = bytes.fromhex(data[a + b + 1:c - 1].decode())
length, header = der[1], 2
if length & 0x80:
    header = 2 + (length & 0x7F)
    length = int.from_bytes(der[2:header], 'big')
open(sys.argv[3], 'wb').write(der[:header + length])
PY
        record "signing:$name:byte-ranges" 1
    verified=$(openssl cms -verify -binary -inform DER -in "$dir/$name.p7s" \
        -content "$dir/$name.intervalos" -CAfile "$dir/ca.pem" -purpose any -out /dev/null 2>&1)
    grep -q "Verification successful" <<<"$verified"
    status=$?
    ((status)) && echo "$verified" >&2
    record "signing:$name:cms-verifies" "$status"
    printed=$(openssl cms -cmsout -print -inform DER -in "$dir/$name.p7s" 2>&1)
    grep -q "id-smime-aa-signingCertificateV2" <<<"$printed" && ! grep -q "signingTime" <<<"$printed"
    record "signing:$name:attributes" $?
}
check_signed a1-aes a1.p12
check_signed a1-crt-curto a1-crt-curto.p12
check_signed a1-3des a1-3des.p12 || exit 0
pdf="$dir/a1-3des.pdf"

# One byte changed inside the signed ranges: no longer valid.
python3 - "$pdf" "$dir/alterada.pdf" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.index(b'/Producer') if b'/Producer' in data else 100
data[at + 1] ^= 0x01
open(sys.argv[2], 'wb').write(data)
PY
pdfsig -nocert "$dir/alterada.pdf" 2>&1 | grep -q "Signature Validation: Signature is Valid"
[[ $? -ne 0 ]]
record "signing:changed-byte" $?
exit 0
