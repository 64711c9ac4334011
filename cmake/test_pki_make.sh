#!/usr/bin/env bash
# Makes the throw-away test signing PKI: a root CA and code-signing certificates issued by it.
#   test_pki_make.sh <openssl> <out-dir> <first signer name> <second signer name> <other name>
# Writes into <out-dir>: root.{key,pem,der} and, per signer id, <id>.{key,pem,der}; signers.txt
# lists "id<TAB>organisation". Everything is made in a scratch folder and moved in at the end,
# so a failed run never leaves half a PKI behind.
set -euo pipefail
openssl=$1 out=$2 first=$3 second=$4 other=$5

# The other-letter-case variant of the first name: upper case, or lower case if it already is.
firstcase=$(printf '%s' "$first" | tr '[:lower:]' '[:upper:]')
[ "$firstcase" = "$first" ] && firstcase=$(printf '%s' "$first" | tr '[:upper:]' '[:lower:]')

# -subj takes /type=value pairs: escape the characters that would start a new one.
subj_value() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/\//\\\//g' -e 's/+/\\+/g' -e 's/=/\\=/g'; }

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$(dirname "$out")/.pki.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > ext.cnf <<'CNF'
[codesign]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[serverauth]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[noeku]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

key() { "$openssl" genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key"; }

key root
"$openssl" req -new -x509 -utf8 -key root.key -days 3650 -sha256 -set_serial 1 \
  -subj "/C=US/O=Tolvar Test PKI/CN=Tolvar Test Root CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out root.pem
"$openssl" x509 -in root.pem -outform DER -out root.der

serial=100
# issue <id> <organisation> [<subject>] [<extensions section>] [<issuer id>]
# The subject defaults to /C=US/O=<organisation>/CN=<organisation> (values escaped here; a
# subject given is taken as written), the section to codesign, the issuer to the root. A
# certificate issued by another than the root is followed in <id>.pem by its issuer's, so the
# signature carries the whole chain.
issue() {
  local id=$1 org=$2 subject=${3:-} section=${4:-codesign} issuer=${5:-root} value
  if [ -z "$subject" ]; then
    value=$(subj_value "$org")
    subject="/C=US/O=$value/CN=$value"
  fi
  key "$id"
  "$openssl" req -new -utf8 -key "$id.key" -subj "$subject" -out "$id.csr"
  serial=$((serial + 1))
  "$openssl" x509 -req -in "$id.csr" -CA "$issuer.pem" -CAkey "$issuer.key" -set_serial "$serial" \
    -days 3650 -sha256 -extfile ext.cnf -extensions "$section" -out "$id.pem" 2>/dev/null
  "$openssl" x509 -in "$id.pem" -outform DER -out "$id.der"
  [ "$issuer" = root ] || "$openssl" x509 -in "$issuer.pem" >> "$id.pem"
  printf '%s\t%s\n' "$id" "$org" >> signers.txt
}
: > signers.txt
issue first "$first"
issue second "$second"
issue firstcase "$firstcase"
issue other "$other"

# Certificates no code-signing policy accepts, or whose subject only resembles the first name.
firstv=$(subj_value "$first") otherv=$(subj_value "$other")
# Named as the first signer, issued by the other company's ordinary code-signing certificate
# (no CA: basic constraints CA:FALSE, key usage digitalSignature only).
issue underother "$first" "" codesign other
# Named as the first signer, for server authentication only.
issue serverauth "$first" "" serverauth
# The first name inside longer values, and as an organisational unit of another company.
issue notfirst "$other" "/C=US/O=$otherv/CN=Not $firstv at all"
issue firstsuffix "$first Holdings"
issue firstou "$other" "/C=US/O=$otherv/OU=$firstv/CN=$otherv"
# Accepted: the first name as the common name alone, and a certificate without extended key
# usage (no restriction on its use).
issue firstcn "$other" "/C=US/O=$otherv/CN=$firstv"
issue noeku "$first" "" noeku

# A code-signing certificate that signs itself: no chain to the test root.
value=$(subj_value "$first")
key selfsigned
"$openssl" req -new -x509 -utf8 -key selfsigned.key -days 3650 -sha256 -set_serial 7 \
  -subj "/C=US/O=$value/CN=$value" -addext "basicConstraints=critical,CA:FALSE" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -out selfsigned.pem
"$openssl" x509 -in selfsigned.pem -outform DER -out selfsigned.der
printf '%s\t%s\n' selfsigned "$first" >> signers.txt

# A certificate of the first signer, issued by the test root, that expired long ago. `openssl ca`
# is the tool that takes explicit validity dates; its database lives in the scratch folder.
value=$(subj_value "$first")
key expired
"$openssl" req -new -utf8 -key expired.key -subj "/C=US/O=$value/CN=$value" -out expired.csr
mkdir ca && : > ca/index.txt && echo 0200 > ca/serial
cat > ca.cnf <<'CNF'
[ca]
default_ca = test
[test]
database = ca/index.txt
new_certs_dir = ca
serial = ca/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
countryName = optional
organizationName = optional
commonName = optional
CNF
cat ext.cnf >> ca.cnf
"$openssl" ca -batch -utf8 -notext -config ca.cnf -cert root.pem -keyfile root.key -in expired.csr \
  -startdate 20200101000000Z -enddate 20210101000000Z -extensions codesign -out expired.pem 2>/dev/null
"$openssl" x509 -in expired.pem -outform DER -out expired.der
printf '%s\t%s\n' expired "$first" >> signers.txt

rm -rf ./*.csr ext.cnf ca.cnf ca
mkdir -p "$out"
mv -f ./* "$out"/
touch "$out/pki.stamp"
