#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  mingw-w64 binutils-mingw-w64
  wine wine64 xvfb xauth xdotool fonts-liberation
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libebur128-dev libpng-dev libsoxr-dev libcairo2-dev libcli11-dev nlohmann-json3-dev
  ffmpeg sox libsox-fmt-all
  valgrind qemu-user g++-multilib
  clang libclang-rt-14-dev clang-format
  imagemagick python3 python3-pil
  lv2-dev lilv-utils sordi
  ardour
  # A reference limiter, used only by bench/yardstick.sh.
  x42-plugins
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
