#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need;
# with --benchmarks also what the benchmarks compare against.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtorrent-rasterbar-dev python3-libtorrent
  libboost-filesystem-dev libboost-system-dev
  libcurl4-openssl-dev libexpat1-dev zlib1g-dev libminizip-dev
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libpng-dev
  libgl1-mesa-dev libgl1-mesa-dri libegl-mesa0
  xvfb xauth x11-utils xdotool imagemagick python3-pil fonts-dejavu-core
  iproute2 util-linux procps curl
)
for arg in "$@"; do
  case "$arg" in
    # The torrent benchmark's other client.
    --benchmarks) packages+=(aria2) ;;
    *) echo "usage: setup.sh [--benchmarks]" >&2; exit 64 ;;
  esac
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
# Passed through env: sudo resets the environment, and a debconf question would
# stop an unattended run.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
$SUDO "${apt[@]}" update -q
$SUDO "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
