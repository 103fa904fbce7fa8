#!/usr/bin/env bash
# Runs the tests of the real binary against the kernel's ALSA sequencer, which a container
# does not have: boots Debian's kernel in qemu with this machine's root file system shared
# read-only, loads the sequencer there and runs brellomat_alsa_tests under the host's Xvfb,
# with the Windows program (scripts/build-windows.sh) under Wine among the cases.
#   scripts/test-alsa.sh [gtest arguments...]
# The kernel is fetched once into build/alsa-vm with apt-get download and kept there.
source "$(dirname "$0")/lib/common.sh"

install_packages qemu-system-x86 busybox-static
build "$ROOT/build/release" Release "" Brellomat brellomat_alsa_tests
"$ROOT/scripts/build-windows.sh" Brellomat >/dev/null

VM="$ROOT/build/alsa-vm"
mkdir -p "$VM"

# Debian's current kernel package, by name.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/.*Depends: \(linux-image-[^ ]*\)$/\1/p' | head -1
}

# Downloads a package into the current folder; with fresh package lists if the ones here
# are too old to find it.
download_package() {
    apt-get download -qq "$1" 2>/dev/null || { apt-get update -qq && apt-get download -qq "$1"; }
}

package=$(kernel_package)
[ -n "$package" ] || { apt-get update -qq && package=$(kernel_package); }
release=${package#linux-image-}

# The modules the guest loads, in load order: those of the virtual card and the sequencer;
# then an emulated USB link (dummy_hcd) with a gadget made through configfs (libcomposite,
# the MIDI function usb_f_midi) on one side and the USB audio driver on the other, and the
# sequencer's bridge to a card's raw MIDI (snd-seq-midi): a USB-MIDI pedal as a desktop
# reaches one; dummy_hcd with two pairs, for two pedals of one model at once. Each after those
# it depends on (modinfo's depends=).
modules=(drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_legacy_dev
         drivers/virtio/virtio_pci_modern_dev drivers/virtio/virtio_pci fs/netfs/netfs
         fs/fscache/fscache net/9p/9pnet net/9p/9pnet_virtio fs/9p/9p sound/soundcore
         sound/core/snd sound/core/snd-timer sound/core/snd-seq-device sound/core/seq/snd-seq
         sound/core/snd-rawmidi sound/core/seq/snd-seq-midi-event sound/core/seq/snd-seq-virmidi
         fs/configfs/configfs drivers/usb/common/usb-common drivers/usb/core/usbcore
         drivers/usb/gadget/udc/udc-core drivers/usb/gadget/udc/dummy_hcd drivers/usb/gadget/libcomposite
         drivers/usb/gadget/function/usb_f_midi drivers/media/mc/mc sound/core/snd-hwdep sound/core/snd-pcm
         sound/usb/snd-usbmidi-lib sound/usb/snd-usb-audio sound/core/seq/snd-seq-midi)
cached_modules=("${modules[@]}" sound/drivers/snd-virmidi)

# Only the image and those modules, fetched again when a kept one lacks any of them.
complete=yes
for m in "${cached_modules[@]}"; do
    [ -f "$VM/$release/modules/$m.ko" ] || complete=no
done
if [ ! -f "$VM/$release/vmlinuz" ] || [ "$complete" = no ]; then
    echo "Fetching $package"
    rm -rf "$VM/$release" "$VM/download"
    mkdir -p "$VM/download" "$VM/$release"
    # apt fetches as its own user, who needs a folder of its own to write to.
    chown _apt "$VM/download" 2>/dev/null || true
    (cd "$VM/download" && download_package "$package")
    dpkg-deb --fsys-tarfile "$VM/download"/*.deb |
        tar -x -C "$VM/download" --wildcards './boot/vmlinuz-*' \
            './lib/modules/*/kernel/drivers/virtio/*' './lib/modules/*/kernel/net/9p/*' \
            './lib/modules/*/kernel/fs/netfs/*' './lib/modules/*/kernel/fs/fscache/*' \
            './lib/modules/*/kernel/fs/9p/*' './lib/modules/*/kernel/sound/*' \
            './lib/modules/*/kernel/fs/configfs/*' './lib/modules/*/kernel/drivers/usb/common/*' \
            './lib/modules/*/kernel/drivers/usb/core/*' './lib/modules/*/kernel/drivers/usb/gadget/*' \
            './lib/modules/*/kernel/drivers/media/mc/*'
    mv "$VM/download/lib/modules/$release/kernel" "$VM/$release/modules"
    mv "$VM/download/boot/vmlinuz-$release" "$VM/$release/vmlinuz"
    rm -rf "$VM/download"
fi

# The initramfs: busybox, the modules in load order, and an init that mounts the host's
# root, gives it its own /dev, /proc, /sys and /tmp, and runs the guest script inside it.
initrd="$VM/$release/initrd.cpio"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging"/{bin,modules,proc,sys,dev,host}
cp /bin/busybox "$staging/bin/busybox"
for m in "${cached_modules[@]}"; do
    cp "$VM/$release/modules/$m.ko" "$staging/modules/"
done
results="$VM/results"
rm -rf "$results"
mkdir -p "$results"
cat >"$staging/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
ln -s /proc/self/fd /dev/fd
for m in ${modules[*]##*/}; do
    # Two controller pairs of the emulated USB link: twin pedals, one in each.
    params=""
    [ \$m = dummy_hcd ] && params="num=2"
    # Built into the kernel already, or loaded: either way it is there.
    insmod /modules/\$m.ko \$params 2>/dev/null || true
done
# A sound card with two MIDI ports, as a pedal's USB-MIDI interface gives one.
insmod /modules/snd-virmidi.ko midi_devs=2
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 host /host
# The checkout stays in sight should it be under /tmp, which the guest has of its own.
mkdir /checkout
mount --bind /host$ROOT /checkout
mount -t tmpfs tmp /host/tmp
mount -t tmpfs run /host/run
mkdir -p /host$ROOT
mount --bind /checkout /host$ROOT
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results /host$results
mount --move /dev /host/dev
mount -t proc proc /host/proc
mount -t sysfs sys /host/sys
# Where the tests make their USB gadget (the pedal's side of the emulated cable).
mount -t configfs configfs /host/sys/kernel/config
mkdir -p /host/dev/shm /host/dev/pts
mount -t tmpfs shm /host/dev/shm
mount -t devpts pts /host/dev/pts
# The benchmarks' other build (scripts/bench-alsa.sh --against), if any.
chroot /host /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    BRELLOMAT_BENCH_OTHER_APP=$(printf '%q' "${BRELLOMAT_BENCH_OTHER_APP:-}") \
    /bin/bash "$ROOT/scripts/lib/test-alsa-guest.sh" "$results" $(printf '%q ' "$@")
echo \$? >/host$results/status
sync
poweroff -f
EOF
chmod 755 "$staging/init"
(cd "$staging" && find . | busybox cpio -o -H newc 2>/dev/null) >"$initrd"

# TCG: no /dev/kvm here. The guest's clock follows the host's, so pauses are real time.
# No SMAP: Wine returns to a program's code with iretq, and TCG took that for the kernel
# reading user memory, which the guest's kernel then killed as an oops.
# The console goes to this script's own output, and the guest reads nothing. The whole run
# took 30 minutes and more while other virtual machines and builds shared the 2 cores.
echo "Booting $release"
timeout 2700 qemu-system-x86_64 -machine q35 -accel tcg,thread=multi -cpu max,smap=off -smp 2 -m 3G \
    -nodefaults -display none -monitor none -no-reboot -nic none \
    -serial stdio \
    -kernel "$VM/$release/vmlinuz" -initrd "$initrd" \
    -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
    -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
    -virtfs local,path="$results",mount_tag=results,security_model=none,multidevs=remap </dev/null

[ -f "$results/status" ] || { echo "The guest did not finish" >&2; exit 1; }
exit "$(cat "$results/status")"
