#!/bin/sh
# Fails when the executable holds an instruction that the i486 (and DOSBox's processor) lacks:
# cmov and fcmov, fcomi, multi-byte nops, endbr32, any SSE or MMX register.
set -e
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
objdump -d --no-show-raw-insn "$1" > "$listing"
if grep -E '	(cmov|fcmov|fcomi|fucomi|nopw|nopl|endbr32|endbr64|ud1)|%[xy]mm|%mm[0-7]' "$listing" > "$listing.found"; then
    echo "$1: instructions the i486 does not have:" >&2
    head -n 20 "$listing.found" >&2
    rm -f "$listing.found"
    exit 1
fi
rm -f "$listing.found"
