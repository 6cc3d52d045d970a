#!/usr/bin/env bash
# Builds the capture tool into a build directory (default build/) and runs it there, on a
# virtual display when there is none:  tools/capture/capture.sh [build-dir] [--docs | --check]
# Writes the review pictures into review/ of the build directory (model-sheet.png,
# first-frame.png, scenes/, scales/, effects/). Both --check and --docs compare fresh
# screenshots with those in docs/: --check ends with code 1 when one is out of date, --docs
# rewrites only the ones out of date and leaves the rest untouched. Takes a few minutes on
# software OpenGL.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="build"
if [ $# -gt 0 ] && [[ "$1" != --* ]]; then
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
