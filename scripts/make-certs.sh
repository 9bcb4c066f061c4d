#!/usr/bin/env bash
# Generates the local CA and the loopback server certificate that the local
# backend serves HTTPS/WSS with. Output: build/certs (never committed).
set -euo pipefail
dir="${1:-$(cd "$(dirname "$0")/.." && pwd)/build/certs}"
mkdir -p "$dir"
cd "$dir"
if [[ -s server.pem && -s server.key && -s ca.pem ]] && openssl x509 -checkend 86400 -noout -in server.pem >/dev/null; then
  exit 0
fi
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 825 \
  -subj "/CN=Velmo local development CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 397 \
  -extfile server.ext -out server.pem 2>/dev/null
# SPKI pin of the server key, for browsers told to trust exactly this certificate in tests.
openssl x509 -in server.pem -pubkey -noout | openssl pkey -pubin -outform der \
  | openssl dgst -sha256 -binary | base64 > server.spki
rm -f server.csr server.ext ca.srl
