#!/usr/bin/env bash
# Installs every Debian package that building and testing Vexil needs. Idempotent: it only calls
# apt-get when something is missing, and runs `apt-get update` at most once.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build make pkg-config python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # text: code pages, line breaking
  libicu-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
