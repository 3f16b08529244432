#!/bin/sh
# Builds tonvex's Debian packages (debian/) into build-deb/: installs what the build needs (the
# Build-Depends, with dpkg-dev and lintian; through sudo when not root), builds the binary packages
# from a clean copy of the tracked files (as they are in the working tree: uncommitted changes
# count, untracked files do not), and checks them with lintian, which may report no error and no
# warning. Options go to dpkg-buildpackage in place of -b, all packages (-B: the architecture's
# alone, without tonvex-dos; -A: tonvex-dos alone).
#   sh scripts/build-deb.sh [DPKG_BUILDPACKAGE_OPTIONS...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-deb
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

version=$(sed -n 's/^project(tonvex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
packaged=$(sed -n '1s/^tonvex (\([^)]*\)).*/\1/p' "$root/debian/changelog")
if [ "$version" != "$packaged" ]; then
    echo "debian/changelog's version is $packaged, CMakeLists.txt's $version: add an entry for $version" >&2
    exit 1
fi

rm -rf "$out"
mkdir -p "$out"
# git stash create makes a commit of the tracked files' working-tree state without touching the
# tree or the stash list; it makes none when nothing changed.
snapshot=$(cd "$root" && git stash create)
(cd "$root" && git archive --prefix="tonvex-$version/" "${snapshot:-HEAD}") | tar -x -C "$out"
source=$out/tonvex-$version

export DEBIAN_FRONTEND=noninteractive
# Debian's tools first, as on a build machine: another python3 ahead on the PATH (pyenv's) would
# get the module built for itself.
export PATH="/usr/sbin:/usr/bin:/sbin:/bin:$PATH"
as_root apt-get update
as_root apt-get install -y --no-install-recommends dpkg-dev lintian
as_root apt-get build-dep -y "$source"

[ $# -gt 0 ] || set -- -b
(cd "$source" && dpkg-buildpackage -us -uc -j"$(nproc)" "$@")
rm -rf "$source"
lintian --fail-on error,warning --info "$out"/tonvex_"$version"_*.changes
ls "$out"/*.deb
