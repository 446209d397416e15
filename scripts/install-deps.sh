#!/usr/bin/env bash
# Installs every Debian 12 package Palomarix needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E bash "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive

BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang-format
  libheif-dev libpng-dev libjpeg62-turbo-dev
  libjsoncpp-dev libcurl4-openssl-dev libgoogle-glog-dev
  libcpp-httplib-dev libssl-dev libsqlite3-dev libsodium-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  googletest libgtest-dev libgmock-dev
)
RUN_PACKAGES=(
  fonts-wqy-microhei xdg-utils xdg-user-dirs file
  libqt6widgets6 libqt6gui6 libqt6network6 qt6-qpa-plugins
  curl qt6-translations-l10n
)
TEST_PACKAGES=(
  xvfb xauth
)
# The libraries that read untrusted files: always take their latest security fixes.
DECODER_LIBRARIES=(libheif1 libde265-0 libpng16-16 libjpeg62-turbo)

apt-get update -q
apt-get install -y -q --no-install-recommends \
  "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
apt-get install -y -q --only-upgrade "${DECODER_LIBRARIES[@]}"
