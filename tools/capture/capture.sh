#!/usr/bin/env bash
# Builds the capture tool into a build directory (default build/) and runs it there, on a
# virtual display when there is none:  tools/capture/capture.sh [build-dir] [--docs]
# Writes model-sheet.png, first-frame.png, scenes/, scales/ and effects/ in the build directory, and
# with --docs the README's screenshots into docs/. Takes a few minutes on software OpenGL.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="build"
if [ $# -gt 0 ] && [ "$1" != "--docs" ]; then
    build="$1"
    shift
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vordelk_capture -j"$(nproc)"
cd "$build"
if [ -n "${DISPLAY:-}" ]; then
    exec ./vordelk_capture "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" ./vordelk_capture "$@"
