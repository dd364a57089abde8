#!/usr/bin/env bash
# Sets the machine up, builds the programs and runs what the system has so far
# against the bundled local update server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
echo "demo: the core runtime is built; the agent and the launcher are not there yet."
