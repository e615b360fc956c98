#!/usr/bin/env bash
# Unpacks the PulseAudio daemon and the libraries it needs beyond what the bench installs into
# DIR, without installing them: installed, it would start for every user's session. Prints
# the environment that tells the PulseAudio bench where it lies.
set -euo pipefail
dir=${1:?usage: bench/unpack_pulseaudio.sh DIR}
packages=(pulseaudio libtdb1 liborc-0.4-0 libspeexdsp1 libwrap0)
mkdir -p "$dir/debs" "$dir/root"
dir=$(cd "$dir" && pwd)
if ! ls "$dir"/debs/pulseaudio_*.deb >/dev/null 2>&1; then
    (cd "$dir/debs" && apt-get download "${packages[@]}" >&2)
fi
for deb in "$dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dir/root"
done
modules=$(dirname "$(find "$dir/root" -name 'module-null-sink.so' | head -1)")
triplet=$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)
libs="$modules:$dir/root/usr/lib/$triplet/pulseaudio:$dir/root/usr/lib/$triplet:$dir/root/lib/$triplet"
echo "BENCH_PULSEAUDIO=$dir/root/usr/bin/pulseaudio"
echo "BENCH_PULSEAUDIO_MODULES=$modules"
echo "BENCH_PULSEAUDIO_LIBS=$libs"
