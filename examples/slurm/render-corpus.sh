#!/bin/sh
#SBATCH --job-name=tonvex-render
#SBATCH --cpus-per-task=4
#SBATCH --output=tonvex-render-%A_%a.log
# Renders a corpus of MIDI files as a Slurm job array, each task one shard of the list:
#
#     sbatch --array=0-15 examples/slurm/render-corpus.sh LIST OUT [OPTION...]
#
# LIST holds the MIDI files, one a line, relative to the folder sbatch is run from; the outputs go
# under OUT at the listed paths; OPTIONs are tonvex-render's (--format=wav, --bank=N, ...). Every
# task runs with --resume, so running the array again completes what a killed run left undone.
#
# SHARDS=N (the size of the whole array) makes task K render shard K of N whatever array it is
# in, so that one task can be resubmitted alone:
#
#     SHARDS=16 sbatch --array=7 examples/slurm/render-corpus.sh LIST OUT [OPTION...]
#
# Each task writes its report to $REPORTS/shard-K-of-N.jsonl (REPORTS: tonvex-reports by
# default), which `tonvex-render-merge LIST $REPORTS/*.jsonl` checks against the list.
# TONVEX_RENDER names the program (default: tonvex-render on the PATH).
set -eu
if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: [SHARDS=N] sbatch --array=0-N examples/slurm/render-corpus.sh LIST OUT [OPTION...]" >&2
    exit 2
fi
list=$1
out=$2
shift 2
reports=${REPORTS:-tonvex-reports}
mkdir -p "$reports"
if [ -n "${SHARDS:-}" ]; then
    shard="--shard=$SLURM_ARRAY_TASK_ID/$SHARDS"
    name="$SLURM_ARRAY_TASK_ID-of-$SHARDS"
else
    # tonvex-render takes the task's shard from the array's variables itself.
    shard=
    name="$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN))-of-$SLURM_ARRAY_TASK_COUNT"
fi
exec "${TONVEX_RENDER:-tonvex-render}" --from="$list" --out="$out" --resume --jobs="${SLURM_CPUS_PER_TASK:-1}" \
    --report="$reports/shard-$name.jsonl" ${shard:+"$shard"} "$@"
