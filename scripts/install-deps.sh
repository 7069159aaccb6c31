#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are not installed yet.
# One dpkg query answers for the whole list, so a run that finds nothing missing is quick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wanted=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  wanted+=("$pkg")
done < "$here/debian-packages.txt"
((${#wanted[@]})) || exit 0
declare -A installed=()
# dpkg-query names each package it knows (an unknown one only on stderr, with exit code 1).
while read -r pkg status; do
  [[ $status == installed ]] && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n ${installed[$pkg]:-} ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
