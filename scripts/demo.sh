#!/usr/bin/env bash
# The whole road of an update on this machine alone: builds the programs,
# generates the demo content, starts the local update server (with its
# tracker) and a seeder, starts the update agent, and downloads the three
# torrents (the launcher's, the game's program files, the game's data) with
# agent_cli, which prints every status the agent sends.
#
# Everything after the build runs in a network namespace that holds only the
# loopback interface (as root through scripts/netns-run.sh, otherwise in a
# user namespace when the system allows one), so nothing leaves the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QV_DEMO_BUILD:-$ROOT/build-demo}
PY=/usr/bin/python3

if [ "${1:-}" != "--run" ]; then
  bash scripts/setup.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
  cmake --build "$BUILD" -j "$(nproc)" --target quarvel_agent agent_cli
  export QV_DEMO_BUILD=$BUILD
  if [ "$(id -u)" -eq 0 ]; then
    exec scripts/netns-run.sh bash scripts/demo.sh --run
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn bash -c 'ip link set lo up && exec bash scripts/demo.sh --run'
  else
    echo "demo: cannot make a loopback-only network namespace here; run it as root" >&2
    exit 1
  fi
fi

DEMO=$(mktemp -d /tmp/qv-demo.XXXXXX)
pids=()
cleanup() {
  # The agent restarts itself from its storage folder: stop the processes whose
  # executable is that installed copy (by their ids).
  for exe in /proc/[0-9]*/exe; do
    case "$(readlink "$exe" 2>/dev/null)" in
      "$DEMO/home/common/"*) pid=${exe#/proc/}; kill -TERM "${pid%/exe}" 2>/dev/null || true ;;
    esac
  done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  echo "demo: files are in $DEMO"
}
trap cleanup EXIT

echo "demo: generating content in $DEMO/content"
$PY tools/update_server/make_content.py --out "$DEMO/content" --tracker http://127.0.0.1:12180/announce \
  --data-size 16m >/dev/null

$PY tools/update_server/server.py --root "$DEMO/content/www" --port 12180 \
  --log "$DEMO/requests.jsonl" --ready-file "$DEMO/server.ready" >"$DEMO/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$DEMO/server.ready" ] && break; sleep 0.1; done
echo "demo: update server at $(cat "$DEMO/server.ready")"

$PY tools/update_server/seeder.py --manifest "$DEMO/content/content.json" >"$DEMO/seeder.out" 2>"$DEMO/seeder.err" &
pids+=($!)
for _ in $(seq 300); do grep -q '^READY' "$DEMO/seeder.out" 2>/dev/null && break; sleep 0.1; done
echo "demo: seeder $(head -1 "$DEMO/seeder.out")"

# The agent's world: its folders, settings and firewall list below the demo folder.
mkdir -p "$DEMO/home"/{data,state,config,run,common} "$DEMO/firewall"
chmod 700 "$DEMO/home/run"
export HOME="$DEMO/home" XDG_DATA_HOME="$DEMO/home/data" XDG_STATE_HOME="$DEMO/home/state" \
  XDG_CONFIG_HOME="$DEMO/home/config" XDG_RUNTIME_DIR="$DEMO/home/run" \
  QV_COMMON_APPDATA="$DEMO/home/common" QV_FIREWALL_LIST="$DEMO/firewall/authorized"

echo "demo: starting the agent (it installs itself, updates itself and restarts)"
"$BUILD/bin/Quarvel Update Agent.exe" 2>"$DEMO/agent.stderr" &
for _ in $(seq 300); do (exec 3<>/dev/tcp/127.0.0.1/12101) 2>/dev/null && break; sleep 0.1; done
echo "demo: the agent serves on 127.0.0.1:12101"

base=http://127.0.0.1:12180/static/build
install="$DEMO/install"
mkdir -p "$install/launcher"
status=0
for torrent in "agv2launcher.torrent $install/launcher" "agv2windows.torrent $install" "agv2data.torrent $install"; do
  set -- $torrent
  echo "demo: === $1 -> $2"
  (cd "$BUILD/bin" && ./agent_cli --timeout 600 --log "$DEMO/agent_cli.log" "$base/$1" "$2") || status=$?
  [ "$status" -eq 0 ] || { echo "demo: $1 failed ($status)"; exit "$status"; }
done

echo "demo: completion markers:"
find "$install" -name complete.sign | sed 's/^/  /'
echo "demo: agent log: $DEMO/home/common/Quarvel/Update/log.txt"
