#!/usr/bin/env bash
# Signs Windows programs in place (Authenticode, SHA-256) with the certificate file that
# TALLYPORT_SIGN_CERT names (.pfx or .p12). Its password comes from TALLYPORT_SIGN_PASSWORD and
# reaches osslsigncode through a pipe: it is never written to a file, a command line or the output.
# TALLYPORT_SIGN_TIMESTAMP may name a timestamp server (RFC 3161), so that the signature
# outlives the certificate.
#   packaging/windows/sign.sh FILE...
set -euo pipefail
: "${TALLYPORT_SIGN_CERT:?names no certificate}"
[ -f "$TALLYPORT_SIGN_CERT" ] || { echo "no certificate file: $TALLYPORT_SIGN_CERT" >&2; exit 1; }
stamp=()
[ -n "${TALLYPORT_SIGN_TIMESTAMP:-}" ] && stamp=(-ts "$TALLYPORT_SIGN_TIMESTAMP")
for file in "$@"; do
  signed="$file.signed" status=0
  rm -f "$signed"
  # A certificate file without a password is given none.
  if [ -n "${TALLYPORT_SIGN_PASSWORD:-}" ]; then
    osslsigncode sign -pkcs12 "$TALLYPORT_SIGN_CERT" -readpass <(printf '%s' "$TALLYPORT_SIGN_PASSWORD") \
      -h sha256 -n "Tallyport" "${stamp[@]}" -in "$file" -out "$signed" >/dev/null
  else
    osslsigncode sign -pkcs12 "$TALLYPORT_SIGN_CERT" \
      -h sha256 -n "Tallyport" "${stamp[@]}" -in "$file" -out "$signed" >/dev/null
  fi || status=$?
  if [ "$status" -ne 0 ]; then
    rm -f "$signed"
    echo "could not sign $(basename "$file")" >&2
    exit 1
  fi
  chmod --reference="$file" "$signed"
  mv -f "$signed" "$file"
done
