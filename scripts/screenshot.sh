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
# A full-HD screen: Qt's offscreen one is 800 x 800, and windows open no larger than their screen.
screen="$(mktemp --suffix=.json)"
trap 'rm -f "$screen"' EXIT
echo '{"screens":[{"name":"shot","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}' >"$screen"
QT_QPA_PLATFORM="offscreen:configfile=$screen" build/default/src/app/palomarix-screenshot "$1" "$out"
echo "$out"
