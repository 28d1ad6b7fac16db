#!/usr/bin/env bash
# Installs every tool and package the build and the tests need, from Debian's archive.
# Idempotent: packages already present are left alone, and nothing is done when all are there.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang clang-format clang-tidy libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-utils xdotool imagemagick
  libsndfile1-dev dpf-plugins-vst lsp-plugins-vst
  wine32:i386
  # Wine's own DirectShow parsers (the WAVE parser among them) are built on GStreamer's.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
  # makensis: the setup program
  nsis
  # A current VST 2 host (its headless Lua session) and third-party one-channel effects for the
  # host-compatibility tests.
  ardour zam-plugins
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# 32-bit Wine runs the shipped 32-bit DLLs; it comes from the i386 side of the archive (multiarch).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture for 32-bit Wine"
  $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
