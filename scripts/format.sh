#!/usr/bin/env bash
# Formats the project's own C++ sources with .clang-format, or with --check
# only reports files that differ. The images under resources/ are generated
# by scripts/make_artwork.py and keep the generator's layout.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -Ev '^resources/(Res[A-Z].*|LogoVarnock)\.cpp$')
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
