#!/usr/bin/env bash
# Runs a command inside a fresh network namespace that holds only the loopback
# interface: nothing it sends can leave the machine, and its fixed ports
# (12101, the update server's) never clash with another test's. It gets a
# mount namespace of its own too (mounts private), so a test may mount a small
# disk of its own without anyone else seeing it.
set -euo pipefail
if [ "${QV_IN_NETNS:-}" = 1 ]; then exec "$@"; fi
# Listing a suite's tests (ctest's discovery) runs none of them and needs no
# namespace, so "ctest -L unit" works without root.
if [ "${2:-}" = --gtest_list_tests ]; then exec "$@"; fi
exec unshare --net --mount --propagation private -- /usr/bin/env QV_IN_NETNS=1 bash -c 'ip link set lo up && exec "$@"' netns-run "$@"
