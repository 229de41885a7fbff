#!/usr/bin/env bash
# Runs a command and prints its wall time: timed.sh NAME COMMAND [ARGUMENT...]. The time is also
# appended to $FERROBOX_PHASE_LOG when that is set (scripts/ci-fresh-root.sh sums them up).
set -uo pipefail
name=$1
shift
start=$SECONDS
"$@"
status=$?
seconds=$((SECONDS - start))
echo "== $name: $seconds s$([[ $status -eq 0 ]] || echo ", failed with status $status")"
if [[ -n ${FERROBOX_PHASE_LOG:-} ]]; then
  printf '%-32s %6d s%s\n' "$name" "$seconds" "$([[ $status -eq 0 ]] || echo " (failed)")" \
    >>"$FERROBOX_PHASE_LOG"
fi
exit "$status"
