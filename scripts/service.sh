#!/usr/bin/env bash
# Runs the local account service (palomarix-service), building it first when needed.
#
#   scripts/service.sh              serve in the foreground until Ctrl-C
#   scripts/service.sh background   start it in the background unless it already answers
#   scripts/service.sh folder       print its data folder
#
# The data folder is Palomarix/Service below $XDG_DATA_HOME (else ~/.local/share); it is made
# with `palomarix-service init` on first use and holds service.ini, ca.pem, the certificates,
# the database, downloads/ and the SMS outbox sms-outbox.jsonl.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${XDG_DATA_HOME:-}" in
  /*) data_home="$XDG_DATA_HOME" ;;
  *) data_home="$HOME/.local/share" ;;
esac
data="$data_home/Palomarix/Service"
binary=build/default/src/service/palomarix-service

if [ "${1:-}" = folder ]; then
  echo "$data"
  exit 0
fi

build() {
  cmake --preset default >/dev/null
  cmake --build --preset default --target palomarix-service >/dev/null
}

# The https://ADDRESS:PORT the service listens on, from its configuration.
base_url() {
  local listen
  listen="$(sed -n 's/^[[:space:]]*listen[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/p' \
    "$data/service.ini" | head -n 1)"
  echo "https://${listen:-127.0.0.1:18443}"
}

answers() {
  curl --silent --fail --max-time 2 --cacert "$data/ca.pem" "$(base_url)/help" -o /dev/null
}

build
[ -f "$data/service.ini" ] || "$binary" init "$data"

case "${1:-run}" in
  run)
    exec "$binary" run "$data"
    ;;
  background)
    if answers; then
      echo "The account service already answers at $(base_url)."
      exit 0
    fi
    nohup "$binary" run "$data" >>"$data/service.log" 2>&1 </dev/null &
    echo $! >"$data/service.pid"
    for _ in $(seq 50); do
      if answers; then
        echo "Started the account service at $(base_url) (process $(cat "$data/service.pid"), log $data/service.log)."
        exit 0
      fi
      sleep 0.1
    done
    echo "The account service did not start; see $data/service.log." >&2
    exit 1
    ;;
  *)
    echo "usage: scripts/service.sh [run|background|folder]" >&2
    exit 2
    ;;
esac
