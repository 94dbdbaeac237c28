#!/usr/bin/env bash
# Regenerates the icon-theme pictures of the application icon in this folder
# from the drawing code (app/vellumapp/status_icons.cpp).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/icons
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUM_BUILD_TESTS=OFF -DVELLUM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target vellumapp-icons >/dev/null
"$build/app/icon_export/vellumapp-icons" app/icons
