#!/usr/bin/env bash
# Formats the project's C++ sources with the configuration in .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
# The golden scripts keep one event a line, and change only when the sound is meant to.
git ls-files -z '*.cpp' '*.h' ':!tests/golden/*' | xargs -0 clang-format -i
