#!/usr/bin/env bash
# Installs what is needed, builds Palomarix, starts the local account service in the background
# (unless one answers already) and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default

# Points the program's settings (section "service") at the local service, keeping any value the
# user has set. A program that finds no service still works; it only cannot log in.
set_service_setting() {
  local file="$1" key="$2" value="$3" temp
  mkdir -p "$(dirname "$file")"
  touch "$file"
  temp="$(mktemp "$file.XXXXXX")"
  awk -v key="$key" -v value="$value" '
    function trim(s) { gsub(/^[ \t\r]+|[ \t\r]+$/, "", s); return s }
    # Adds the key at the end of the section when the section did not have it.
    function close_section() { if (in_section && !done) { print key "=" value; done = 1 } }
    {
      t = trim($0)
      if (t ~ /^\[.*\]$/) {
        close_section()
        in_section = !seen && tolower(trim(substr(t, 2, length(t) - 2))) == "service"
        if (in_section) seen = 1
        print; next
      }
      if (in_section && !done && t !~ /^;/ && index(t, "=") > 1) {
        if (tolower(trim(substr(t, 1, index(t, "=") - 1))) == key) {
          done = 1
          if (trim(substr(t, index(t, "=") + 1)) == "") { print key "=" value; next }
        }
      }
      print
    }
    END {
      close_section()
      if (!seen) { if (NR > 0) print ""; print "[service]"; print key "=" value }
    }' "$file" >"$temp"
  mv "$temp" "$file"
}

if bash scripts/service.sh background; then
  case "${XDG_DATA_HOME:-}" in
    /*) data_home="$XDG_DATA_HOME" ;;
    *) data_home="$HOME/.local/share" ;;
  esac
  service_data="$(bash scripts/service.sh folder)"
  listen="$(sed -n 's/^[[:space:]]*listen[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/p' \
    "$service_data/service.ini" | head -n 1)"
  settings="$data_home/Palomarix/Config/configure.ini"
  set_service_setting "$settings" base-url "https://${listen:-127.0.0.1:18443}"
  set_service_setting "$settings" ca-file "$service_data/ca.pem"
else
  echo "Starting without the account service." >&2
fi

exec build/default/src/app/palomarix "$@"
