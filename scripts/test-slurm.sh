#!/usr/bin/env bash
# Starts a single-node Slurm cluster from Debian's packages on this machine
# (as root), submits a render batch of 8 jobs as an array of 4 tasks through
# scripts/slurm-batch.sh, waits, and checks that every output is bit-identical
# to the same batch rendered locally with -j 1. The array's numbers run in
# steps of 2, and its jobs file and outputs sit in a folder whose name holds a
# tab, a letter outside ASCII and a quote, submitted under LC_ALL=C. Needs the
# native build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/native/out
[ -x "$build/quorvel-render" ] || { echo "test-slurm.sh: build the native preset first" >&2; exit 1; }
for tool in munged slurmctld slurmd sbatch; do
  command -v "$tool" >/dev/null || { echo "test-slurm.sh: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "test-slurm.sh: the daemons are started as root" >&2; exit 1; }

work=$(mktemp -d /tmp/quorvel-slurm-XXXXXX)
stop() {
  for pid_file in "$work/slurmd.pid" "$work/slurmctld.pid" "$work/munged.pid"; do
    [ -s "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null || true
  done
  sleep 1
  rm -rf "$work"
}
trap stop EXIT
mkdir -p "$work/state" "$work/spool" "$work/munge"

dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge.key"
munged --force --key-file="$work/munge.key" --socket="$work/munge/munge.socket" --pid-file="$work/munged.pid" \
  --log-file="$work/munged.log" --seed-file="$work/munged.seed"

node=$(hostname -s)
cpus=$(nproc)
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=quorvel-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=render Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"

# Wait until the node takes work.
for _ in $(seq 60); do
  sinfo -h -o '%t' 2>/dev/null | grep -qE '^(idle|mix|alloc)' && break
  sleep 1
done
sinfo -h -o '%t' | grep -qE '^(idle|mix|alloc)' || {
  echo "test-slurm.sh: the Slurm node did not come up" >&2
  tail -n 20 "$work/slurmctld.log" "$work/slurmd.log" >&2
  exit 1
}

# Eight jobs: both demo songs through both instruments, plain and with settings.
jobs=$work/jobs.jsonl
for plugin in QuorvelMono QuorvelPoly; do
  for song in bassline chords; do
    printf '{"plugin": "%s", "midi": "%s", "output": "%s/%s.wav"}\n' \
      "$build/$plugin.so" "$root/demo/$song.mid" "$plugin" "$song" >>"$jobs"
    printf '{"plugin": "%s", "midi": "%s", "output": "%s/%s-bright.flac", "set": {"Cut": 0.8}, "rate": 48000, "bits": 16}\n' \
      "$build/$plugin.so" "$root/demo/$song.mid" "$plugin" "$song" >>"$jobs"
  done
done

"$build/quorvel-render" batch "$jobs" --out-dir "$work/local" -j 1
odd=$work/$'r\303\244nders\tof Ann\'s %A $HOME'
mkdir "$odd"
cp "$jobs" "$odd/jobs.jsonl"
# sbatch takes the last --array given: tasks 1, 3, 5 and 7.
LC_ALL=C QUORVEL_RENDER=$build/quorvel-render scripts/slurm-batch.sh "$odd/jobs.jsonl" "$odd/slurm" 4 \
  -- --array=1-7:2 --wait >/dev/null || {
  echo "test-slurm.sh: the job array failed" >&2
  cat "$odd"/slurm/slurm-*.log >&2 || true
  exit 1
}

# The batches' hidden records of finished outputs hold their own times: not compared.
count=0
while IFS= read -r output; do
  cmp -s "$work/local/$output" "$odd/slurm/$output" || { echo "test-slurm.sh: $output differs or is missing" >&2; exit 1; }
  count=$((count + 1))
done < <(cd "$work/local" && find . -type f -name '*.*' ! -name '*.jsonl' ! -name '.*' | sort)
[ "$count" -eq 8 ] || { echo "test-slurm.sh: $count outputs locally, 8 expected" >&2; exit 1; }
for task in 1 3 5 7; do
  [ "$(wc -l <"$odd/slurm/report-$task.jsonl")" -eq 2 ] || { echo "test-slurm.sh: task $task did not report 2 jobs" >&2; exit 1; }
done
[ "$(ls "$odd"/slurm/slurm-*.log | wc -l)" -eq 4 ] || { echo "test-slurm.sh: not one log a task" >&2; exit 1; }
echo "test-slurm.sh: 8 outputs of a 4-task Slurm array are bit-identical to the local batch"
