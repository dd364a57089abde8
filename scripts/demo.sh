#!/usr/bin/env bash
# The whole road of an update on this machine alone: builds the programs,
# generates the demo content (the built launcher as the launcher torrent's
# version 16, the stand-in game as game/core.exe), starts the local update
# server (with its tracker) and a seeder, lays out an install folder as the
# installer leaves it (launcher, agent, data folder, a placeholder
# game/core.exe) and starts the launcher in a window. The launcher starts the
# agent and goes through its three torrents to Play; the demo presses Play
# through the X server and prints the states and the game's record. It exits
# 0 once the game has recorded a start with a valid token and the launcher has
# then ended with status 0; otherwise non-zero with its reasons, at once when
# the content, the update server, the seeder or Xvfb does not come up, when the
# launcher ends without the game, offers Play without a window or is still
# running after starting the game, otherwise once QV_DEMO_DEADLINE seconds
# (300) pass from its start.
#
# Without a display, or with one the demo's namespace cannot reach (a TCP
# display, as under a remote session), the window opens on an X server of its
# own (Xvfb) and a screenshot is taken whenever the poll sees a new state.
# Everything after the build runs in a network namespace that holds only the
# loopback interface (as root, through scripts/netns-run.sh), so nothing leaves
# the machine.
#
# All it makes lies in one folder below /tmp, which its last lines name. A
# demo that reached the game keeps there only what is looked at afterwards:
# the screenshots (screenshots/) and the logs (logs/); the content, the
# install folder and the programs' storage go. A demo that failed or was
# interrupted keeps everything.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QV_DEMO_BUILD:-$ROOT/build-demo}
PY=/usr/bin/python3

deadline=${QV_DEMO_DEADLINE:-300}
if ! [[ $deadline =~ ^[0-9]+$ ]] || [ "$((10#$deadline))" -eq 0 ]; then
  echo "demo: QV_DEMO_DEADLINE must be a whole number of seconds above 0, not \"$deadline\"" >&2
  exit 64
fi
deadline=$((10#$deadline))

if [ "${1:-}" != "--run" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    # A user namespace would do for the network, but in one the folders above
    # every storage folder belong to no account the programs know, so none counts.
    echo "demo: run it as root: it needs a network namespace of its own and the system's owners of /" >&2
    exit 1
  fi
  bash scripts/setup.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
  cmake --build "$BUILD" -j "$(nproc)" --target quarvel_agent launcher stand_in_game qv_launcher_data
  export QV_DEMO_BUILD=$BUILD
  exec scripts/netns-run.sh bash scripts/demo.sh --run
fi

# Every folder the demo and its programs make is writable by its owner alone,
# whatever the caller's umask: the programs use no storage folder on a way
# that another account (or a group with other members) could change.
umask 022
DEMO=$(mktemp -d /tmp/qv-demo.XXXXXX)
log="$DEMO/home/common/Quarvel/Ashgrove 2/Launcher/log.txt"
agent_log="$DEMO/home/common/Quarvel/Update/log.txt"
record="$DEMO/game-record.txt"
shots=""
reached=""  # set once the game was reached: the demo's folder is then trimmed
pids=()
# The processes the demo started and those running from its folders (the agent
# restarts itself from its storage folder): agents, launchers, the game.
# One find for all: a command per process would take seconds on a busy machine.
demo_processes() {
  local pid
  find /proc/[0-9]*/exe -maxdepth 0 -lname "$DEMO/*" -printf '%h\n' 2>/dev/null | cut -d/ -f3
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && echo "$pid"; done
  return 0
}
# What a demo that reached the game keeps: the screenshots where they are,
# the logs gathered in logs/ (the demo's own files lie at the top of its
# folder); the rest is removed. Nothing is removed unless every log was kept.
trim_to_what_is_looked_at() {
  local kept="$DEMO/logs" f
  mkdir -p "$kept" &&
    cp "$log" "$kept/launcher-log.txt" &&
    cp "$agent_log" "$kept/agent-log.txt" || return 1
  for f in "$DEMO"/*; do
    if [ -f "$f" ]; then mv "$f" "$kept/" || return 1; fi
  done
  find "$DEMO" -mindepth 1 -maxdepth 1 ! -name logs ! -name screenshots -exec rm -rf {} +
}
cleanup() {
  local pid left end=$((SECONDS + 10))
  # A second interrupt does not cut the ending of the programs short.
  trap '' INT TERM HUP
  for pid in $(demo_processes); do kill -TERM "$pid" 2>/dev/null || true; done
  # One still there after ten seconds (hung, or stopped) is killed.
  while left=$(demo_processes) && [ -n "$left" ] && [ "$SECONDS" -lt "$end" ]; do sleep 0.1; done
  for pid in $left; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -z "$reached" ]; then
    echo "demo: everything is kept in $DEMO"
  elif trim_to_what_is_looked_at; then
    echo "demo: kept $(du -sh "$DEMO" | cut -f1) in $DEMO, the rest was removed:"
    if [ -n "$shots" ]; then echo "demo: screenshots: $shots"; fi
    echo "demo: launcher log: $DEMO/logs/launcher-log.txt"
    echo "demo: agent log: $DEMO/logs/agent-log.txt"
    echo "demo: the update server's, the seeder's and the launcher's output and the game's record: $DEMO/logs"
    return
  else
    echo "demo: $DEMO could not be trimmed to its screenshots and logs; what it holds stays there"
  fi
  if [ -n "$shots" ]; then echo "demo: screenshots: $shots"; fi
  if [ -f "$log" ]; then echo "demo: launcher log: $log"; fi
  if [ -f "$agent_log" ]; then echo "demo: agent log: $agent_log"; fi
}
trap cleanup EXIT
# An interrupt ends the demo through its cleanup whatever it was waiting for.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Ends the demo with its reason and the last lines of the files that tell more.
fail() {
  echo "demo: FAILED: $1" >&2
  shift
  for f in "$@"; do
    [ -s "$f" ] || continue
    echo "demo: the end of $f:" >&2
    tail -n 5 "$f" | sed 's/^/  /' >&2
  done
  exit 1
}

# Waits until a helper process says it is ready (the command after the first
# four arguments succeeds), for at most the given seconds and only while the
# helper runs; otherwise ends the demo.
await_ready() {
  local name=$1 pid=$2 bound=$3 output=$4 status
  shift 4
  local end=$((SECONDS + bound))
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      "$@" && return 0
      wait "$pid" && status=0 || status=$?
      fail "the $name ended (status $status) before it was ready" "$output"
    fi
    [ "$SECONDS" -lt "$end" ] || fail "the $name was not ready within $bound s" "$output"
    sleep 0.1
  done
}
server_ready() { [ -s "$DEMO/server.ready" ]; }
seeder_ready() { grep -q '^READY' "$DEMO/seeder.out" 2>/dev/null; }

# The display first: a demo that cannot show its window ends before it sets up
# anything. The launcher's home moves below the demo folder, so a display's
# cookie in the user's own home is named.
if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then export XAUTHORITY="$HOME/.Xauthority"; fi
own_display=""
if [ -z "${DISPLAY:-}" ]; then
  own_display="no display"
elif ! timeout 10 xdpyinfo >/dev/null 2>&1; then
  # A TCP display (localhost:10.0 under a remote session) listens in the
  # machine's network, which this namespace does not hold.
  own_display="the display $DISPLAY cannot be reached from the demo's loopback-only network namespace"
  case "$DISPLAY" in
    unix:* | :*) ;;
    *) own_display="$own_display (a TCP display lies outside it)" ;;
  esac
fi
if [ -n "$own_display" ]; then
  shots="$DEMO/screenshots"
  mkdir -p "$shots"
  # -noreset: a server whose last client leaves resets itself, and a client
  # connecting during that reset is dropped in its handshake.
  exec 5< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>"$DEMO/xvfb.err")
  xvfb=$!
  pids+=("$xvfb")
  display=""
  read -r -t 30 display <&5 || true
  if ! [[ $display =~ ^[0-9]+$ ]]; then
    kill -0 "$xvfb" 2>/dev/null && fail "Xvfb named no display within 30 s" "$DEMO/xvfb.err"
    wait "$xvfb" && status=0 || status=$?
    fail "Xvfb did not start (status $status)" "$DEMO/xvfb.err"
  fi
  export DISPLAY=":$display"
  echo "demo: $own_display, the window opens on Xvfb $DISPLAY (screenshots in $shots)"
fi

echo "demo: generating content in $DEMO/content"
$PY tools/update_server/make_content.py --out "$DEMO/content" --tracker http://127.0.0.1:12180/announce \
  --data-size 16m --launcher-version 16 --launcher-file "$BUILD/bin/Ashgrove 2.exe" \
  --game-file "$BUILD/bin/stand_in_game" >/dev/null 2>"$DEMO/content.err" ||
  fail "the demo content could not be generated" "$DEMO/content.err"

$PY tools/update_server/server.py --root "$DEMO/content/www" --port 12180 \
  --log "$DEMO/requests.jsonl" --ready-file "$DEMO/server.ready" >"$DEMO/server.out" 2>&1 &
pids+=($!)
await_ready "update server" $! 20 "$DEMO/server.out" server_ready
echo "demo: update server at $(cat "$DEMO/server.ready")"

$PY tools/update_server/seeder.py --manifest "$DEMO/content/content.json" >"$DEMO/seeder.out" 2>"$DEMO/seeder.err" &
pids+=($!)
await_ready seeder $! 60 "$DEMO/seeder.err" seeder_ready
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

echo "demo: starting the launcher (the game must be reached within $deadline s)"
(cd / && exec "$install/Ashgrove 2.exe") 2>"$DEMO/launcher.stderr" &
launcher=$!
pids+=("$launcher")
started=$SECONDS

launcher_window() { xwininfo -root -tree 2>/dev/null | awk '/"Ashgrove 2 Launcher"/ {print $1; exit}'; }
game_running() {
  [ -n "$(find /proc/[0-9]*/exe -maxdepth 0 -lname "$install/game/core.exe" 2>/dev/null)" ]
}

# Prints the states the launcher logged since the last pass. The screenshot is
# taken first, as soon as they are seen: it shows the screen at that moment,
# which may already be a later state, and states logged between two passes
# share it.
seen=0
state=""
follow_states() {
  [ -f "$log" ] || return 0
  local states fresh shot name
  mapfile -t states < <(grep -o 'MainScreen::SetState: [0-9]*' "$log" | awk '{print $2}')
  [ "$seen" -lt "${#states[@]}" ] || return 0
  fresh=("${states[@]:seen}")
  shot=""
  if [ -n "$shots" ]; then
    name=$(IFS=-; echo "${fresh[*]}")
    [ "${#fresh[@]}" -gt 1 ] && name="states-$name" || name="state-$name"
    shot="$shots/$(printf %02d $((seen + 1)))-$name.png"
    import -window root "$shot" 2>/dev/null || shot=""
  fi
  seen=${#states[@]}
  for state in "${fresh[@]}"; do echo "demo: state $state"; done
  if [ -n "$shot" ] && [ "${#fresh[@]}" -gt 1 ]; then
    echo "demo: states ${fresh[*]} were logged between two polls and share one screenshot, $(basename "$shot")"
  fi
}

# Follows the launcher's log: prints each state, takes its screenshot and
# presses Play while it is offered, until the game records its start.
last_press=-1000
failure=""
while :; do
  follow_states
  if grep -q ' valid=1 ' "$record" 2>/dev/null; then break; fi
  if grep -q ' valid=0 ' "$record" 2>/dev/null; then failure="the game was started without a valid token"; break; fi
  if [ $((SECONDS - started)) -ge "$deadline" ]; then failure="the game was not reached within $deadline s"; break; fi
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
follow_states

# Once it has started the game the launcher shuts down and ends: waited for
# as long as a loaded machine may need, and no longer.
exit_bound=30
if [ -z "$failure" ]; then
  end=$((SECONDS + exit_bound))
  while kill -0 "$launcher" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do sleep 0.1; done
fi
if kill -0 "$launcher" 2>/dev/null; then
  echo "demo: the launcher is still running"
  [ -n "$failure" ] || failure="the launcher was still running $exit_bound s after it started the game"
else
  wait "$launcher" && status=0 || status=$?
  echo "demo: the launcher ended with status $status"
  [ -n "$failure" ] || [ "$status" -eq 0 ] || failure="the launcher ended with status $status after it started the game"
fi
echo "demo: the game's record:"
sed 's/^/  /' "$record" 2>/dev/null || echo "  (the game was not started)"
echo "demo: completion markers:"
find "$install" "$DEMO/home/common" -name complete.sign | sed 's/^/  /'
if [ -n "$failure" ]; then
  echo "demo: FAILED: $failure" >&2
  echo "demo: last state: ${state:-none}" >&2
  for f in "$log" "$agent_log"; do
    echo "demo: last errors in $f:" >&2
    grep -E 'Error: |Fatal: ' "$f" 2>/dev/null | tail -n 5 | sed 's/^/  /' >&2 || true
  done
  exit 1
fi
echo "demo: the game was reached"
reached=1
