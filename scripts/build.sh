#!/usr/bin/env bash
# Configures and builds one preset: scripts/build.sh [default|sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
# PALOMARIX_WERROR=ON in the environment turns warnings into errors (CI sets it).
cmake --preset "$preset" -DPALOMARIX_WERROR="${PALOMARIX_WERROR:-OFF}" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
