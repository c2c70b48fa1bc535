#!/usr/bin/env bash
# Renders the screens from fixture data into build/screens/*.png: every renderer the build lists
# in screen_renderers.txt draws its screens in the program's window (the shell's sidebar,
# breadcrumbs and top bar around them) at 1280x720 and 900x700, light and dark, with the dialogs
# over them. Each picture's widget tree goes through the layout check as it is drawn; a fault
# the renderers' known list does not cover fails the run, a known one is a warning. Each window
# is drawn again after a theme switch there and back and must equal its fresh picture (the
# differing picture is kept in build/screens/theme-faults/).
# Runs on the offscreen platform in UTC, and fails as well when a picture comes out blank (a
# single colour) or the sanitizers find a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

# The test command's build, whose sanitizers also watch the renderers.
cmake --preset asan
cmake --build --preset asan --target screen_renderers
out=build/screens
logs="$out/logs"
rm -rf "$out"
mkdir -p "$logs"
# Side by side, one renderer a processor: each writes pictures of its own names. A renderer
# ends with its screens mid-flow (a dialog's task still waiting to be closed), which leak
# checking would count as lost; the other checks stay on.
status=0
grep -v '^$' build/asan/screen_renderers.txt |
  TZ=UTC QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 xargs -P "$(nproc)" -I '{}' \
    sh -c '"build/asan/$1" "$2" > /dev/null 2> "$3/$1.log"' sh '{}' "$out" "$logs" || status=$?

# Each renderer's faults and warnings, and what else it said when it failed.
grep -h '^warning: ' "$logs"/*.log >&2 || true
grep -h '^layout fault: ' "$logs"/*.log >&2 || true
grep -h '^theme fault: ' "$logs"/*.log >&2 || true
known=$(cat "$logs"/*.log | grep -c '^warning: ' || true)
faults=$(cat "$logs"/*.log | grep -c '^layout fault: ' || true)
themes=$(cat "$logs"/*.log | grep -c '^theme fault: ' || true)
if [ "$status" -ne 0 ]; then
  for log in "$logs"/*.log; do
    if grep -qv -e '^warning: ' -e '^layout fault: ' -e '^theme fault: ' -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' "$log"; then
      echo "screenshots: $(basename "$log" .log) said:" >&2
      grep -v -e '^warning: ' -e '^layout fault: ' -e '^theme fault: ' -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' "$log" | tail -n 40 >&2
    fi
  done
  echo "screenshots: $faults layout faults ($known known), $themes theme faults; a renderer failed" >&2
  exit 1
fi

shopt -s nullglob
pictures=("$out"/*.png)
if [ ${#pictures[@]} -eq 0 ]; then
  echo "screenshots: nothing was rendered" >&2
  exit 1
fi
# The colours of each picture, counted a few pictures a process on every processor.
blank="$(printf '%s\n' "${pictures[@]}" | xargs -P "$(nproc)" -n 8 identify -format '%k %i\n' |
  awk '$1 <= 1 { print $2 }')"
if [ -n "$blank" ]; then
  echo "screenshots: blank pictures:" $blank >&2
  exit 1
fi
echo "screenshots: ${#pictures[@]} pictures in $out, $known known layout faults"
