#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test under both presets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in default sanitize; do
  echo "=== $preset: build"
  bash scripts/build.sh "$preset"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$(nproc)"
done
