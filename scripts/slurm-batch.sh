#!/usr/bin/env bash
# Submits a render batch to Slurm as a job array: each array task renders its
# share of the jobs (quorvel-render reads the share from Slurm's variables)
# and writes its own report beside the outputs.
#   scripts/slurm-batch.sh JOBS.jsonl OUT_DIR [TASKS] [-- sbatch options...]
# TASKS defaults to 4. Each task renders with as many workers as the cores
# Slurm gives it (--cpus-per-task). QUORVEL_RENDER names the renderer (default:
# out/bin/quorvel-render, else build/native/out/quorvel-render, else the PATH).
# The folders must be reachable from every node (a shared file system).
set -euo pipefail

usage() { echo "usage: $0 JOBS.jsonl OUT_DIR [TASKS] [-- sbatch options...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
jobs=$(realpath -e "$1") || { echo "$0: no jobs file '$1'" >&2; exit 1; }
out=$(realpath -m "$2")
shift 2
tasks=4
if [ $# -gt 0 ] && [ "$1" != "--" ]; then tasks=$1; shift; fi
[ $# -eq 0 ] || { [ "$1" = "--" ] || usage; shift; }
[[ "$tasks" =~ ^[1-9][0-9]*$ ]] || { echo "$0: TASKS must be a whole number above 0, not '$tasks'" >&2; exit 2; }

here=$(cd "$(dirname "$0")/.." && pwd)
render=${QUORVEL_RENDER:-}
if [ -z "$render" ]; then
  for candidate in "$here/out/bin/quorvel-render" "$here/build/native/out/quorvel-render"; do
    [ -x "$candidate" ] && { render=$candidate; break; }
  done
  [ -n "$render" ] || render=$(command -v quorvel-render) || { echo "$0: quorvel-render not found (set QUORVEL_RENDER)" >&2; exit 1; }
fi
render=$(realpath -e "$render")
mkdir -p "$out"

# The task runs under /bin/sh, which cannot read the $'...' that bash's %q
# writes for a tab or, under LC_ALL=C, for any letter outside ASCII: plain
# single quotes, each ' inside written as '\''.
quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
# Quoted now, expanded by the task's shell: the task's own number and cores.
command="exec $(quote "$render") batch $(quote "$jobs") --out-dir $(quote "$out")"
command+=" --report $(quote "$out")/report-\${SLURM_ARRAY_TASK_ID}.jsonl -j \${SLURM_CPUS_PER_TASK:-1}"
# sbatch reads % in the log's name as a pattern: %% is a plain one.
exec sbatch --parsable --job-name=quorvel-render --array="0-$((tasks - 1))" \
  --output="${out//%/%%}/slurm-%A_%a.log" "$@" --wrap="$command"
