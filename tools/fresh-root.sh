#!/usr/bin/env bash
# Runs the README's two commands as a new user would: in a fresh Debian root made with
# mmdebstrap, on a clone of the commit checked out here, with an empty HOME, a minimal PATH and
# no display. First `bash tools/run.sh` (the editor must start and still run a few seconds
# later), then `bash tools/test.sh` (every test). Everything mounted for the root lives in a
# private mount and PID namespace, so nothing outlives the run, and the root is removed at the
# end. Needs root. SKN_FRESH_SUITE (default bookworm) names the Debian release.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
suite=${SKN_FRESH_SUITE:-bookworm}

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-root.sh: must run as root (it makes a Debian root and mounts into it)" >&2
    exit 1
fi

# Inside the namespaces: mount, enter the root, run the two commands.
if [ "${1:-}" = "--inside" ]; then
    root=$2
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    # A new user's shell: nothing of this machine's environment but the terminal's kind.
    user_env=(env -i HOME=/home/newuser PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
              LANG=C.UTF-8 TERM="${TERM:-dumb}")
    in_root() { chroot "$root" "${user_env[@]}" bash -c "cd /home/newuser/skin-editor && $1"; }

    echo "== fresh root: bash tools/run.sh"
    chroot "$root" "${user_env[@]}" QT_QPA_PLATFORM=offscreen \
        bash -c 'cd /home/newuser/skin-editor && exec bash tools/run.sh' \
        >"$root/home/newuser/run.log" 2>&1 </dev/null &
    runner=$!
    # run.sh installs and builds, then execs the editor in the same process.
    editor=/home/newuser/skin-editor/build/app/skineditor
    deadline=$((SECONDS + 3600))
    while kill -0 "$runner" 2>/dev/null &&
          [ "$(readlink "/proc/$runner/exe" 2>/dev/null)" != "$root$editor" ]; do
        if [ $SECONDS -ge $deadline ]; then
            echo "fresh root: run.sh did not start the editor within an hour" >&2
            tail -n 40 "$root/home/newuser/run.log" >&2
            exit 1
        fi
        sleep 1
    done
    if ! kill -0 "$runner" 2>/dev/null; then
        status=0
        wait "$runner" || status=$?
        echo "fresh root: run.sh ended (status $status) before it started the editor" >&2
        tail -n 40 "$root/home/newuser/run.log" >&2
        exit 1
    fi
    sleep 5
    if ! kill -0 "$runner" 2>/dev/null; then
        echo "fresh root: the editor ended within 5 seconds of its start" >&2
        tail -n 40 "$root/home/newuser/run.log" >&2
        exit 1
    fi
    kill "$runner"
    wait "$runner" 2>/dev/null || true
    echo "fresh root: run.sh installed, built and started the editor, which was still running 5 s later"

    echo "== fresh root: bash tools/test.sh"
    in_root 'bash tools/test.sh </dev/null'
    exit 0
fi

bash tools/setup.sh --only mmdebstrap
root=$(mktemp -d /var/tmp/skn-fresh-root.XXXXXX)
cleanup() {
    # The namespace's mounts are gone with it; nothing mounted can be under the root here.
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

# The package sources and the network settings of this machine's apt, naming no host here.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sources+=("$f")
done
aptopts=()
for f in /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] && grep -q 'Acquire' "$f" && aptopts+=("--aptopt=$f")
done
echo "== making a fresh $suite root in $root"
start=$SECONDS
mmdebstrap --variant=apt --quiet "${aptopts[@]}" \
    --customize-hook='mkdir -p "$1/etc/apt/auth.conf.d"' \
    --customize-hook='[ -z "$(ls /etc/apt/auth.conf.d)" ] || cp -a /etc/apt/auth.conf.d/. "$1/etc/apt/auth.conf.d/"' \
    "$suite" "$root" "${sources[@]}"
echo "fresh root made in $((SECONDS - start)) s"

mkdir -p "$root/home/newuser"
git clone --quiet --no-local --no-hardlinks "$source" "$root/home/newuser/skin-editor"
git -C "$root/home/newuser/skin-editor" checkout --quiet --detach "$(git -C "$source" rev-parse HEAD)"

unshare --mount --propagation private --pid --fork --mount-proc \
    bash "$source/tools/fresh-root.sh" --inside "$root"
