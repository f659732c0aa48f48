#!/usr/bin/env bash
# Formats the project's C++ sources with the configuration in .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
