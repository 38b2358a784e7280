#!/usr/bin/env bash
# Installs every Debian package that building and testing Vexil needs. The packages are listed in
# tools/deps/*.txt (one package a line, "#" starts a comment), one file per area of the code.
# Idempotent: apt-get runs only when something is missing, and `apt-get update` at most once.
set -euo pipefail
cd "$(dirname "$0")"

mapfile -t packages < <(cat deps/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=""
apt_install() {
  if [ -z "$updated" ]; then $sudo apt-get update -q; updated=1; fi
  $sudo apt-get install -y -q --no-install-recommends "$@"
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
else
  echo "install-deps: installing ${missing[*]}"
  apt_install "${missing[@]}"
fi

# Node.js and npm for the web print client's WebSocket peer (tests and benchmark): Debian's,
# unless the machine has a node of its own. The peer's packages come from its lock file.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "install-deps: installing nodejs npm"
  apt_install nodejs npm
fi
peer=../tests/webhost/peer
if [ ! -d "$peer/node_modules/ws" ] || [ "$peer/package-lock.json" -nt "$peer/node_modules/.package-lock.json" ]; then
  echo "install-deps: npm ci in tests/webhost/peer"
  (cd "$peer" && npm ci --no-audit --no-fund)
fi
