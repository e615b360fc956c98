#!/usr/bin/env bash
# A throw-away QEMU guest with a sound core, the ALSA sequencer and a virtual MIDI device, for
# what this machine's kernel cannot show: the board's MIDI input on a real sequencer.
#   guest.sh image CACHE          builds CACHE/vmlinux and CACHE/initramfs.cpio once
#   guest.sh run CACHE SCRIPT     boots, runs SCRIPT (a path on the host) as root in the guest
#                                 and exits with its status
# The guest mounts the host's / read-only over 9p, with tmpfs on /tmp and /run, so the host's
# build, libraries and tools run there as they are.
set -euo pipefail

image() {
    local cache=$1
    [[ -s $cache/vmlinux && -s $cache/initramfs.cpio ]] && return 0
    mkdir -p "$cache"
    local work
    work=$(mktemp -d "$cache/work.XXXXXX")
    trap 'rm -rf "$work"' RETURN
    # Debian's own kernel, the one linux-image-amd64 depends on. A machine whose package lists
    # were never fetched (everything else already installed) fetches them first.
    if ! apt-cache show linux-image-amd64 > /dev/null 2>&1; then
        local sudo=""
        [[ $(id -u) -eq 0 ]] || sudo=sudo
        $sudo apt-get -o DPkg::Lock::Timeout=600 update -q > /dev/null
    fi
    local package
    package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
    [[ -n $package ]] || { echo "guest.sh: no kernel package for linux-image-amd64" >&2; return 1; }
    (cd "$work" && apt-get download -qq "$package" > /dev/null 2>&1)
    dpkg-deb -x "$work"/"$package"_*.deb "$work/root"
    local version=${package#linux-image-}
    depmod -b "$work/root" "$version"
    # Booted uncompressed: the xz payload of vmlinuz, from its magic on.
    local vmlinuz=$work/root/boot/vmlinuz-$version
    local offset
    offset=$(grep -abo $'\xfd7zXZ\x00' "$vmlinuz" | head -1 | cut -d: -f1)
    tail -c +$((offset + 1)) "$vmlinuz" | xz -dc > "$work/vmlinux" 2>/dev/null || true
    [[ -s $work/vmlinux ]]

    local initramfs=$work/initramfs
    mkdir -p "$initramfs"/{bin,dev,proc,sys,newroot,modules}
    cp /bin/busybox "$initramfs/bin/busybox"
    for tool in sh mount umount insmod chroot poweroff cat echo sleep mkdir; do
        ln -s busybox "$initramfs/bin/$tool"
    done
    local modules=()
    for module in virtio_pci 9pnet_virtio 9p snd-seq snd-virmidi snd-seq-midi; do
        while read -r _ path; do
            modules+=("$path")
        done < <(modprobe -d "$work/root" -S "$version" --show-depends "$module")
    done
    local order=()
    declare -A seen=()
    for path in "${modules[@]}"; do
        [[ -n ${seen[$path]:-} ]] && continue
        seen[$path]=1
        local name
        name=$(basename "$path")
        cp "$path" "$initramfs/modules/$name"
        order+=("$name")
    done
    printf '%s\n' "${order[@]}" > "$initramfs/modules/order"
    cat > "$initramfs/init" <<'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs dev /dev
for module in $(cat /modules/order); do
    case $module in
    snd-virmidi.ko) insmod /modules/$module midi_devs=1 ;;
    *) insmod /modules/$module ;;
    esac
done
script=$(sed -n 's/.*sonikeys.run=\([^ ]*\).*/\1/p' /proc/cmdline 2>/dev/null || true)
[ -n "$script" ] || script=$(cat /proc/cmdline | tr ' ' '\n' | busybox grep '^sonikeys.run=' | busybox cut -d= -f2)
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 host /newroot
mount -t tmpfs tmp /newroot/tmp
mount -t tmpfs run /newroot/run
mount -o bind /dev /newroot/dev
mkdir -p /newroot/dev/pts
mount -t devpts devpts /newroot/dev/pts
mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
chroot /newroot /bin/sh "$script"
echo "sonikeys-guest-status=$?"
poweroff -f
INIT
    chmod +x "$initramfs/init"
    (cd "$initramfs" && find . | busybox cpio -o -H newc 2>/dev/null) > "$work/initramfs.cpio"
    mv "$work/vmlinux" "$cache/vmlinux"
    mv "$work/initramfs.cpio" "$cache/initramfs.cpio"
}

run() {
    local cache=$1 script=$2
    local log
    log=$(mktemp)
    trap 'rm -f "$log"' RETURN
    # TCG: this machine's /dev/kvm is a nested back end that does not boot Debian's kernel.
    timeout 900 qemu-system-x86_64 -nodefaults -nographic -no-reboot -m 1024 -smp 4 \
        -cpu max -accel tcg,thread=multi \
        -kernel "$cache/vmlinux" -initrd "$cache/initramfs.cpio" \
        -append "console=ttyS0 quiet panic=-1 sonikeys.run=$script" \
        -serial stdio -monitor none \
        -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
        < /dev/null | tee "$log"
    local status
    status=$(sed -n 's/.*sonikeys-guest-status=\([0-9]*\).*/\1/p' "$log" | tail -1)
    [[ -n $status ]] || { echo "guest.sh: the guest did not finish its script" >&2; return 1; }
    return "$status"
}

case ${1:-} in
image) image "$2" ;;
run) run "$2" "$3" ;;
*) echo "usage: guest.sh image CACHE | run CACHE SCRIPT" >&2; exit 2 ;;
esac
