#!/usr/bin/env bash
# The whole road of an update on this machine alone: builds the programs,
# generates the demo content (the built launcher as the launcher torrent's
# version 16, the stand-in game as game/core.exe), starts the local update
# server (with its tracker) and a seeder, lays out an install folder as the
# installer leaves it (launcher, agent, data folder, a placeholder
# game/core.exe) and starts the launcher in a window. The launcher starts the
# agent and goes through its three torrents to Play; the demo presses Play
# through the X server and prints the states and the game's record. It exits
# 0 once the game has recorded a start with a valid token; otherwise non-zero
# with its reasons, when the launcher ends without the game, offers Play
# without a window, or QV_DEMO_DEADLINE seconds (300) pass from its start.
#
# Without a display the window opens on an X server of its own (Xvfb) and a
# screenshot is taken at every state. Everything after the build runs in a
# network namespace that holds only the loopback interface (as root through
# scripts/netns-run.sh, otherwise in a user namespace when the system allows
# one), so nothing leaves the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QV_DEMO_BUILD:-$ROOT/build-demo}
PY=/usr/bin/python3

if [ "${1:-}" != "--run" ]; then
  bash scripts/setup.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
  cmake --build "$BUILD" -j "$(nproc)" --target quarvel_agent launcher stand_in_game qv_launcher_data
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
  # The agent restarts itself from its storage folder: stop the processes
  # running from the demo's folders (agents, launchers, the game) by their ids.
  for exe in /proc/[0-9]*/exe; do
    case "$(readlink "$exe" 2>/dev/null)" in
      "$DEMO/"*) pid=${exe#/proc/}; kill -TERM "${pid%/exe}" 2>/dev/null || true ;;
    esac
  done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  echo "demo: files are in $DEMO"
}
trap cleanup EXIT

echo "demo: generating content in $DEMO/content"
$PY tools/update_server/make_content.py --out "$DEMO/content" --tracker http://127.0.0.1:12180/announce \
  --data-size 16m --launcher-version 16 --launcher-file "$BUILD/bin/Ashgrove 2.exe" \
  --game-file "$BUILD/bin/stand_in_game" >/dev/null

$PY tools/update_server/server.py --root "$DEMO/content/www" --port 12180 \
  --log "$DEMO/requests.jsonl" --ready-file "$DEMO/server.ready" >"$DEMO/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$DEMO/server.ready" ] && break; sleep 0.1; done
echo "demo: update server at $(cat "$DEMO/server.ready")"

$PY tools/update_server/seeder.py --manifest "$DEMO/content/content.json" >"$DEMO/seeder.out" 2>"$DEMO/seeder.err" &
pids+=($!)
for _ in $(seq 300); do grep -q '^READY' "$DEMO/seeder.out" 2>/dev/null && break; sleep 0.1; done
echo "demo: seeder $(head -1 "$DEMO/seeder.out")"

# The user's world: folders, settings, guards and firewall list below the demo folder.
mkdir -p "$DEMO/home"/{data,state,config,run,common} "$DEMO/firewall"
chmod 700 "$DEMO/home/run"
export HOME="$DEMO/home" XDG_DATA_HOME="$DEMO/home/data" XDG_STATE_HOME="$DEMO/home/state" \
  XDG_CONFIG_HOME="$DEMO/home/config" XDG_RUNTIME_DIR="$DEMO/home/run" \
  QV_COMMON_APPDATA="$DEMO/home/common" QV_FIREWALL_LIST="$DEMO/firewall/authorized" \
  QV_GAME_ARGS_FILE="$DEMO/game-record.txt" QV_GAME_SECONDS=2 SDL_AUDIODRIVER=dummy

# What the installer leaves: the launcher, the agent beside it, the data folder
# and a placeholder for the game's program, which the game torrent replaces.
install="$DEMO/install"
mkdir -p "$install/game"
cp "$BUILD/bin/Ashgrove 2.exe" "$BUILD/bin/Quarvel Update Agent.exe" "$install/"
cp -r "$BUILD/bin/data_launcher" "$install/"
echo placeholder >"$install/game/core.exe"
chmod 755 "$install/game/core.exe"

shots=""
if [ -z "${DISPLAY:-}" ]; then
  shots="$DEMO/screenshots"
  mkdir -p "$shots"
  # -noreset: a server whose last client leaves resets itself, and a client
  # connecting during that reset is dropped in its handshake.
  exec 5< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>"$DEMO/xvfb.err")
  pids+=($!)
  read -r display <&5
  export DISPLAY=":$display"
  echo "demo: no display, the window opens on Xvfb $DISPLAY (screenshots in $shots)"
fi

log="$DEMO/home/common/Quarvel/Ashgrove 2/Launcher/log.txt"
agent_log="$DEMO/home/common/Quarvel/Update/log.txt"
record="$DEMO/game-record.txt"
deadline=${QV_DEMO_DEADLINE:-300}
echo "demo: starting the launcher (the game must be reached within $deadline s)"
(cd / && exec "$install/Ashgrove 2.exe") 2>"$DEMO/launcher.stderr" &
launcher=$!
pids+=($launcher)
started=$SECONDS

launcher_window() { xwininfo -root -tree 2>/dev/null | awk '/"Ashgrove 2 Launcher"/ {print $1; exit}'; }
game_running() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$install/game/core.exe" ] && return 0
  done
  return 1
}

# Follows the launcher's log: prints each state, takes its screenshot and
# presses Play while it is offered, until the game records its start.
seen=0
state=""
last_press=-1000
failure=""
while :; do
  if grep -q ' valid=1 ' "$record" 2>/dev/null; then break; fi
  if grep -q ' valid=0 ' "$record" 2>/dev/null; then failure="the game was started without a valid token"; break; fi
  if [ $((SECONDS - started)) -ge "$deadline" ]; then failure="the game was not reached within $deadline s"; break; fi
  if [ -f "$log" ]; then
    mapfile -t states < <(grep -o 'MainScreen::SetState: [0-9]*' "$log" | awk '{print $2}')
    while [ "$seen" -lt "${#states[@]}" ]; do
      state=${states[$seen]}
      seen=$((seen + 1))
      echo "demo: state $state"
      [ -n "$shots" ] && import -window root "$shots/$(printf %02d "$seen")-state-$state.png" 2>/dev/null || true
    done
  fi
  if ! kill -0 "$launcher" 2>/dev/null; then
    # Play starts the game before the launcher ends; the record follows once
    # the game holds its guard. Checked in this order, a game that has gone
    # has written its record already.
    if game_running; then sleep 0.2; continue; fi
    grep -q ' valid=' "$record" 2>/dev/null && continue
    failure="the launcher ended and no game was started"
    break
  fi
  if [ "$state" = 15 ] && [ $((SECONDS - last_press)) -ge 3 ]; then
    window=$(launcher_window)
    if [ -z "$window" ]; then
      failure="the launcher offers Play but shows no window on $DISPLAY"
      break
    fi
    last_press=$SECONDS
    read -r x y < <($PY tools/launcher_click/component_center.py "$install/data_launcher" button_green)
    echo "demo: pressing Play at $x,$y"
    xdotool mousemove --window "$window" "$x" "$y" sleep 0.3 mousedown 1 sleep 0.3 mouseup 1 || true
  fi
  sleep 0.2
done

if [ -z "$failure" ]; then
  # The launcher shuts down right after starting the game.
  for _ in $(seq 50); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.1; done
fi
if kill -0 "$launcher" 2>/dev/null; then
  echo "demo: the launcher is still running"
else
  wait "$launcher" && status=0 || status=$?
  echo "demo: the launcher ended with status $status"
fi
echo "demo: the game's record:"
sed 's/^/  /' "$record" 2>/dev/null || echo "  (the game was not started)"
echo "demo: completion markers:"
find "$install" "$DEMO/home/common" -name complete.sign | sed 's/^/  /'
echo "demo: launcher log: $log"
echo "demo: agent log: $agent_log"
if [ -n "$failure" ]; then
  echo "demo: FAILED: $failure" >&2
  echo "demo: last state: ${state:-none}" >&2
  for f in "$log" "$agent_log"; do
    echo "demo: last errors in $f:" >&2
    grep -E 'Error: |Fatal: ' "$f" 2>/dev/null | tail -n 5 | sed 's/^/  /' >&2 || true
  done
  [ -n "$shots" ] && echo "demo: screenshots: $shots" >&2
  exit 1
fi
echo "demo: the game was reached"
