#!/bin/sh
# Unpacks glibc's generic double exp, log and sin (with their tables and helpers) from Debian's
# glibc-source into FOLDER, once, with the further files of that folder named after it (the
# Windows build adds pow).
set -e
folder=$1
shift
[ -f "$folder/.complete" ] && exit 0
archive=$(ls /usr/src/glibc/glibc-*.tar.xz 2>/dev/null | head -n 1)
if [ -z "$archive" ]; then
    echo "glibc-source is missing (/usr/src/glibc): sh scripts/install-deps.sh" >&2
    exit 1
fi
version=$(basename "$archive" .tar.xz)
mkdir -p "$folder"
files="e_exp.c e_exp_data.c e_log.c e_log_data.c s_sin.c branred.c sincostab.c math_err.c
    math_config.h branred.h dla.h mydefs.h usncs.h $*"
members=""
for f in $files; do
    members="$members $version/sysdeps/ieee754/dbl-64/$f"
done
tar -xJf "$archive" -C "$folder" --strip-components=4 $members
touch "$folder/.complete"
