#!/usr/bin/env bash
# Formats every C++ file of the repository in place as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format -i
