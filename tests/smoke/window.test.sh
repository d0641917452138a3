#!/usr/bin/env bash
# Starts the real program under Xvfb on the xcb platform, from a fresh copy of its folder, waits
# for its window "Verindo v1.0" and closes it. Usage: window.test.sh <path of the verindo executable>
set -u

exe="${1:?usage: window.test.sh <verindo executable>}"
[ -x "$exe" ] || { echo "not an executable: $exe"; exit 1; }
for tool in xvfb-run xdotool python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The application folder: the executable and the files that lie beside it.
mkdir "$work/app"
cp "$exe" "$work/app/"
[ -f "$(dirname "$exe")/app_icon.ico" ] && cp "$(dirname "$exe")/app_icon.ico" "$work/app/"
mkdir "$work/elsewhere"

cat > "$work/inner.sh" <<'INNER'
set -u
app="$1"
cd "$(dirname "$app")/../elsewhere"
QT_QPA_PLATFORM=xcb "$app" > "$(dirname "$app")/../program.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --name '^Verindo v1\.0$' 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "the window \"Verindo v1.0\" did not appear"
    kill "$pid" 2>/dev/null
    exit 1
fi
echo "window $window: $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
# Closing the window ends the program. Without a window manager the close request
# (WM_DELETE_WINDOW) is sent by hand.
python3 "$X11_TOOL" close "$window" || exit 1
for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end after its window was closed"
    kill -9 "$pid"
    exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    echo "the program ended with status $status"
    exit 1
fi
INNER

X11_TOOL="$(cd "$(dirname "$0")/../e2e" && pwd)/x11.py" \
    xvfb-run -a -s '-screen 0 1280x800x24' bash "$work/inner.sh" "$work/app/$(basename "$exe")"
status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/program.log" 2>/dev/null
    exit 1
fi
# Nothing is written at start or at exit.
if [ -e "$work/app/settings.json" ]; then
    echo "settings.json was written although nothing was changed"
    exit 1
fi
exit 0
