#!/bin/sh
# Records the fixture mission's tape again from mission.env, into this folder:
#   tests/engine/mission/record.sh BUILD_DIR
# Run it after a deliberate change of how the game reads controller input, then commit mission.tape and
# mission.hash.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: record.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/fixture/halvo-fixture" "$work/fixture.z64" --mission-stage
env_args=$(grep -v '^#' "$here/mission.env" | grep .)
(
    cd "$work"
    # shellcheck disable=SC2086
    env SDL_AUDIODRIVER=dummy HALVO_DIAG_MENU_SCREENSHOT_MENU=12 $env_args \
        "$build/halvo" fixture.z64 --level facility --difficulty 2 --savedir . \
        --record-tape mission.tape --sim-state-hash-out mission.json --screenshot-exit \
        --config-override Video.WindowWidth=320 --config-override Video.WindowHeight=240 \
        --config-override Video.RenderScale=1 --config-override Video.RemasterFX=0
)
grep -o '"hash": "[0-9a-f]*"' "$work/mission.json" | cut -d'"' -f4 > "$here/mission.hash"
cp "$work/mission.tape" "$here/mission.tape"
echo "recorded $here/mission.tape, hash $(cat "$here/mission.hash")"
