#!/usr/bin/env bash
# Unpacks the ALSA plugins of the sound-server bench (pipewire-alsa, the pulse plugin) into
# DIR, without installing them: installed, pipewire-alsa would make PipeWire every program's
# ALSA default. Prints the environment that points one program at them.
set -euo pipefail
dir=${1:?usage: bench/unpack_alsa_plugins.sh DIR}
packages=(pipewire-alsa libasound2-plugins)
mkdir -p "$dir/debs" "$dir/root"
dir=$(cd "$dir" && pwd)
if ! ls "$dir"/debs/*.deb >/dev/null 2>&1; then
    (cd "$dir/debs" && apt-get download "${packages[@]}" >&2)
fi
for deb in "$dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dir/root"
done
plugins=$(dirname "$(find "$dir/root" -name 'libasound_module_pcm_pulse.so' | head -1)")
confs="$dir/root/usr/share/alsa/alsa.conf.d"
echo "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$confs/50-pipewire.conf:$confs/50-pulseaudio.conf"
echo "ALSA_PLUGIN_DIR=$plugins"
