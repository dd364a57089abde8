#!/usr/bin/env bash
# Lists the processes still running from a program below any of the given
# folders (a suite's build folder and its temporary folders) once they have
# had a few seconds to end after the last test, each with its command line
# and, where its environment tells (QV_TEST_NAME, set on every test), the
# test that started it. Exits 1 when any is left, 0 as soon as none is.
#   QV_LEFT_RUNNING_SECONDS  how long they may take to end (default 5)
# A program is the process's executable, or the script its interpreter runs.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 folder..." >&2
  exit 2
fi
folders=()
for folder in "$@"; do folders+=("$(realpath -m -- "$folder")"); done
seconds=${QV_LEFT_RUNNING_SECONDS:-5}

below_folders() {
  local folder
  for folder in "${folders[@]}"; do
    case "$1" in "$folder"/*) return 0 ;; esac
  done
  return 1
}

# The processes from a program below the folders (zombies have none).
left_running() {
  local proc exe script
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    exe=${exe% (deleted)}
    script=$( (tr '\0' '\n' <"$proc/cmdline" | sed -n 2p) 2>/dev/null) || script=
    if below_folders "$exe" || below_folders "$script"; then echo "${proc#/proc/}"; fi
  done
}

deadline=$((SECONDS + seconds))
while :; do
  mapfile -t pids < <(left_running)
  [ ${#pids[@]} -gt 0 ] || exit 0
  [ $SECONDS -lt $deadline ] || break
  sleep 0.2
done

echo "Still running after the tests (from below ${folders[*]}):" >&2
for pid in "${pids[@]}"; do
  command=$( (tr '\0' ' ' <"/proc/$pid/cmdline") 2>/dev/null) || command="(ended meanwhile)"
  test=$( (tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^QV_TEST_NAME=//p' | head -n 1) 2>/dev/null) || test=
  echo "  pid $pid: ${command% } (started by ${test:-a test that its environment does not name})" >&2
done
exit 1
