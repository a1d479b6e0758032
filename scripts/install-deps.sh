#!/usr/bin/env bash
# install-deps.sh -- installs from Debian's packages what building, running and testing need.
# Idempotent: quick when everything is present; runs apt-get update only when something is missing.
# Package names given as arguments are installed too (scripts/build-fuzz.sh asks for its compiler).
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  libsdl2-dev libimgui-dev libstb-dev libepoxy-dev
  libtinygltf-dev nlohmann-json3-dev fonts-roboto-unhinted zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri libegl-mesa0 mesa-utils
  curl
)
PACKAGES+=("$@")

# dpkg-query exits 1 when any package is unknown; its output still lists the ones it knows.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
installed=$(awk '/install ok installed/ {print $1}' <<<"$installed")
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "[deps] missing packages: ${missing[*]}; run this script as root or install sudo" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
echo "[deps] installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "${SUDO[@]}" apt-get update -qq >"$log" 2>&1 ||
   ! "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
  echo "[deps] could not install: ${missing[*]}; apt said: $(tail -n 3 "$log" | tr '\n' ' ')" >&2
  exit 1
fi
