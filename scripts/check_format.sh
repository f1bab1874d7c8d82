#!/usr/bin/env bash
# Every C++ source in the repository is as clang-format (.clang-format) writes it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
