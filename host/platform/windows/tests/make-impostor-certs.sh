#!/usr/bin/env bash
# Certificates for localhost that the updater's transport must refuse, made beside the
# genuine ones of scripts/make-certs.sh:
#   impostor.pem/.key  the genuine server certificate's issuer name and serial number on
#                      another key, signed by a look-alike of the genuine CA (its name,
#                      another key)
#   stranger.pem/.key  a certificate from another authority altogether
#   client.pem/.key    a certificate of the genuine CA for localhost, but for client
#                      authentication only
# usage: make-impostor-certs.sh GENUINE_DIR OUT_DIR
set -euo pipefail
genuine=$1 out=$2
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' >"$work/ca.ext"
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  >"$work/server.ext"

# The look-alike CA takes the genuine CA's name as encoded, from a request made of it.
new_key "$work/lookalike.key"
openssl x509 -x509toreq -in "$genuine/ca.pem" -key "$work/lookalike.key" -out "$work/lookalike.csr" 2>/dev/null
openssl x509 -req -in "$work/lookalike.csr" -key "$work/lookalike.key" -days 30 -extfile "$work/ca.ext" \
  -out "$work/lookalike.pem" 2>/dev/null
serial="$(openssl x509 -in "$genuine/server.pem" -noout -serial | cut -d= -f2)"
new_key "$out/impostor.key"
openssl req -new -key "$out/impostor.key" -subj "/CN=localhost" -out "$work/impostor.csr"
openssl x509 -req -in "$work/impostor.csr" -CA "$work/lookalike.pem" -CAkey "$work/lookalike.key" \
  -set_serial "0x$serial" -days 30 -extfile "$work/server.ext" -out "$out/impostor.pem" 2>/dev/null

new_key "$work/stranger-ca.key"
openssl req -x509 -new -key "$work/stranger-ca.key" -subj "/CN=Velmo test stranger CA" -days 30 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out "$work/stranger-ca.pem"
new_key "$out/stranger.key"
openssl req -new -key "$out/stranger.key" -subj "/CN=localhost" -out "$work/stranger.csr"
openssl x509 -req -in "$work/stranger.csr" -CA "$work/stranger-ca.pem" -CAkey "$work/stranger-ca.key" \
  -CAcreateserial -days 30 -extfile "$work/server.ext" -out "$out/stranger.pem" 2>/dev/null

new_key "$out/client.key"
openssl req -new -key "$out/client.key" -subj "/CN=localhost" -out "$work/client.csr"
sed 's/serverAuth/clientAuth/' "$work/server.ext" >"$work/client.ext"
# A random serial number, and nothing written beside the genuine CA.
openssl x509 -req -in "$work/client.csr" -CA "$genuine/ca.pem" -CAkey "$genuine/ca.key" -days 30 \
  -extfile "$work/client.ext" -out "$out/client.pem" 2>/dev/null
