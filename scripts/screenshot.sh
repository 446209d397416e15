#!/usr/bin/env bash
# Renders a window of the program to a PNG, offscreen: scripts/screenshot.sh NAME OUT.png
# (NAME: MainWindow, MainWindowLoggedIn, MainTaskMenu, MessageBox, PromptBox, Login, PersonCenter,
# Register, Forgot, Feedback, download, ...; the tool lists them when the name is unknown).
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: $0 NAME OUT.png" >&2
  exit 2
fi
out="$(realpath -m "$2")"
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target palomarix-screenshot >/dev/null
QT_QPA_PLATFORM=offscreen build/default/src/app/palomarix-screenshot "$1" "$out"
echo "$out"
