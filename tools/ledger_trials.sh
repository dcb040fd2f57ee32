#!/usr/bin/env bash
# Trials of the double-billing guard with real converter processes (a measurement, not a test):
#   tools/ledger_trials.sh overlap [TRIALS] [RUNS]   RUNS converters at once on one export, and
#                                                    two exports of the same tickets, per trial
#   tools/ledger_trials.sh kill [TRIALS] [ROWS]      a conversion of ROWS rows killed (SIGKILL) at
#                                                    a random moment, then the next ordinary run
# Each trial has a data folder and an export folder of its own under a scratch folder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${BIN:-$ROOT/build/bin}
CONVERT=$BIN/tallyport-convert
MAKE=$BIN/tallyport-make-samples
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Non-empty journals, empty placeholders and temporary files in a folder.
journals() { find "$1" -maxdepth 1 -name 'CMDtoSageBilling_*.csv' -size +0c | wc -l; }
placeholders() { find "$1" -maxdepth 1 -name 'CMDtoSageBilling_*.csv' -size 0c | wc -l; }
temps() { find "$1" -maxdepth 1 -name '.CMDtoSageBilling_*' | wc -l; }

# The journal files the ledger of data folder $1 records, one per line.
recorded() {
  HOME=$1 "$CONVERT" --show-ledger --json 2>/dev/null |
    grep -o '"journal_file": *"[^"]*"' | sed 's/.*: *"\(.*\)"/\1/' || true
}

overlap() {
  local trials=${1:-20} runs=${2:-8}
  "$MAKE" --export "$WORK/export.xlsx" --rows 1000 >/dev/null
  local good=0
  for t in $(seq 1 "$trials"); do
    for shape in one-export two-exports; do
      local home=$WORK/$t-$shape/home dir=$WORK/$t-$shape/exports
      mkdir -p "$home" "$dir"
      local pids=() codes=()
      for r in $(seq 1 "$runs"); do
        local file=$dir/export.xlsx
        [ "$shape" = two-exports ] && file=$dir/export-$((r % 2)).xlsx
        [ -e "$file" ] || cp "$WORK/export.xlsx" "$file"
      done
      local n=$runs
      [ "$shape" = two-exports ] && n=2
      for r in $(seq 1 "$n"); do
        local file=$dir/export.xlsx
        [ "$shape" = two-exports ] && file=$dir/export-$((r % 2)).xlsx
        HOME=$home "$CONVERT" "$file" --proceed >"$dir/../out-$r" 2>&1 &
        pids+=($!)
      done
      for p in "${pids[@]}"; do
        if wait "$p"; then codes+=(0); else codes+=($?); fi
      done
      local ok=0 three=0 other=0
      for c in "${codes[@]}"; do
        case $c in 0) ok=$((ok + 1)) ;; 3) three=$((three + 1)) ;; *) other=$((other + 1)) ;; esac
      done
      local j
      j=$(journals "$dir")
      echo "trial $t $shape: $j journal(s); exit 0: $ok, exit 3: $three, other: $other"
      [ "$j" = 1 ] && [ "$ok" = 1 ] && [ "$other" = 0 ] && good=$((good + 1))
      rm -rf "$WORK/$t-$shape"
    done
  done
  echo "overlap: $good of $((trials * 2)) trials left one journal, every other run exit 3"
}

kill_trials() {
  local trials=${1:-200} rows=${2:-20000}
  "$MAKE" --export "$WORK/export.xlsx" --rows "$rows" >/dev/null
  # How long a whole run takes, so that the kills spread over all of it.
  local home=$WORK/timing/home dir=$WORK/timing/exports
  mkdir -p "$home" "$dir"
  cp "$WORK/export.xlsx" "$dir/"
  local start end
  start=$(date +%s%N)
  HOME=$home "$CONVERT" "$dir/export.xlsx" --proceed >/dev/null 2>&1
  end=$(date +%s%N)
  local span=$(((end - start) / 1000000 + 20))
  rm -rf "$WORK/timing"
  echo "a whole run: $((span - 20)) ms; kills spread over 0-$span ms"
  local unpaired=0 unknown=0 damaged=0 finished=0 recorded_missing=0 plain=0 left_placeholders=0 left_temps=0 twice=0
  for t in $(seq 1 "$trials"); do
    home=$WORK/k$t/home dir=$WORK/k$t/exports
    mkdir -p "$home" "$dir"
    cp "$WORK/export.xlsx" "$dir/"
    HOME=$home "$CONVERT" "$dir/export.xlsx" --proceed >/dev/null 2>&1 &
    local pid=$!
    sleep "$(awk -v s="$RANDOM" -v span="$span" 'BEGIN { srand(s); printf "%.3f", rand() * span / 1000 }')"
    kill -9 "$pid" 2>/dev/null || true
    local code=0
    wait "$pid" 2>/dev/null || code=$?
    [ "$code" = 0 ] && finished=$((finished + 1))
    # What the end left: every journal standing must be one the ledger records.
    local known
    known=$(recorded "$home/")
    for f in $(find "$dir" -maxdepth 1 -name 'CMDtoSageBilling_*.csv' -size +0c); do
      grep -qxF "$f" <<<"$known" || unknown=$((unknown + 1))
    done
    left_placeholders=$((left_placeholders + $(placeholders "$dir")))
    # A placeholder is explained by the temporary file that claimed it (the two go together once
    # the run's process is gone and a minute has passed).
    for f in $(find "$dir" -maxdepth 1 -name 'CMDtoSageBilling_*.csv' -size 0c); do
      compgen -G "$dir/.$(basename "$f").claim.tmp-*" >/dev/null || unpaired=$((unpaired + 1))
    done
    left_temps=$((left_temps + $(temps "$dir")))
    # The next ordinary run: stops (exit 3) when the ledger knows the tickets, else converts.
    local next=0
    HOME=$home "$CONVERT" "$dir/export.xlsx" --proceed >"$WORK/k$t/next" 2>&1 || next=$?
    grep -q "damaged" "$WORK/k$t/next" && damaged=$((damaged + 1))
    if [ "$next" = 3 ]; then
      grep -q "is missing: forget it" "$WORK/k$t/next" && recorded_missing=$((recorded_missing + 1))
    elif [ "$next" = 0 ]; then
      plain=$((plain + 1))
      [ "$(journals "$dir")" -gt 1 ] && twice=$((twice + 1))
    fi
    rm -rf "$WORK/k$t"
  done
  echo "kill: $trials trials at $rows rows; $finished finished before the kill"
  echo "  journals standing unknown to the ledger: $unknown"
  echo "  ledgers found damaged by the next run: $damaged"
  echo "  next run stopped, the journal listed as recorded but missing: $recorded_missing"
  echo "  next run converted afresh (nothing recorded): $plain; of those with two journals: $twice"
  echo "  left after the kills: $left_placeholders empty placeholder(s) ($unpaired without the temporary file that claimed it), $left_temps temporary file(s)"
}

case ${1:-} in
  overlap) overlap "${2:-20}" "${3:-8}" ;;
  kill) kill_trials "${2:-200}" "${3:-20000}" ;;
  *) sed -n 2,7p "$0" >&2; exit 2 ;;
esac
