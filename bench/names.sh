#!/usr/bin/env bash
# Times the fully qualified name provider over a corpus (default: the standard library
# of the build's interpreter) against parsing the same files in the same run.
# Usage: bench/names.sh [DIRECTORY] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$("$root/.venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')}
cmake --build "$root/build/cpp" --target vorn-names >/dev/null
find "$corpus" -name '*.py' | sort | "$root/build/cpp/vorn-names" bench "${2:-5}"
