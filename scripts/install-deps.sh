#!/usr/bin/env bash
# Installs what the project needs from Debian's packages, or only the packages
# named on its command line (the other scripts install what they need this
# way). Idempotent and quiet: nothing is downloaded when everything is already
# there. A package of the i386 architecture adds that architecture first.
#
#   scripts/install-deps.sh                 # everything the project needs
#   scripts/install-deps.sh nsis zip        # only these
set -euo pipefail

project_packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb xauth imagemagick xdotool python3-xlib
  gpsbabel espeak-ng sox zlib1g-dev
  libz-mingw-w64-dev  # zlib for trk7700.exe (scripts/build-windows.sh)
  libcli11-dev
  dpkg-dev lintian
  appstream desktop-file-utils  # the package's checks (scripts/make-deb.sh --check)
  nsis zip  # the Windows installer and zip (scripts/make-windows-installer.sh)
  clang-format  # the house style (scripts/format.sh)
  libgeographiclib-dev  # trip distances on the WGS84 ellipsoid
  libjs-leaflet  # the map page inlines Leaflet
  libexiv2-dev  # trk7700 geotag reads and writes the photos' metadata
  chromium  # the map page's tests open it headless
)
if [ $# -ne 0 ]; then
  packages=("$@")
else
  packages=("${project_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for p in "${missing[@]}"; do
  if [[ $p == *:i386 ]]; then
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
    break
  fi
done
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
