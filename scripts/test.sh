#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake --preset debian
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
