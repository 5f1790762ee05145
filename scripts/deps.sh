#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when
# they are all present.
set -euo pipefail
pkgs=(cmake g++ ninja-build ccache pkg-config libgtest-dev libgmock-dev zlib1g-dev
      libsqlite3-dev python3 qt6-base-dev poppler-utils fonts-liberation2 fonts-liberation fonts-dejavu-core fonts-dejavu-extra
      python3-dbfread python3-crcmod locales libminizip-dev libcurl4-openssl-dev libfontconfig-dev
      libsecret-1-dev openssl clang libclang-rt-dev lld
      python3-fonttools xvfb xauth python3-pil
      tzdata liblua5.4-dev zip unzip python3-aiosmtpd dbus-daemon
      python3-dbus python3-gi libxlsxwriter-dev libfreexl-dev libgsf-1-dev python3-openpyxl python3-xlwt
      qt6-translations-l10n)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
