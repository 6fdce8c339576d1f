#!/usr/bin/env bash
# Formats the tree's own C and C++ sources with the .clang-format at the root
# of the tree: every tracked *.h, *.cpp and *.c except the generated nanopb
# sources (*.pb.c, *.pb.h) and the fuzz seed corpus (fuzz/corpus/).
#
#   scripts/format.sh                 format every source in place
#   scripts/format.sh FILE...         format only these files (same exclusions)
#   scripts/format.sh --check [FILE...]
#                                     change nothing; list the files that would
#                                     change and exit 1 if there are any
#
# The style was fixed with clang-format 14 (Debian's clang-format package);
# other major versions break some lines differently. CLANG_FORMAT selects the
# binary (default: clang-format).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

clang_format="${CLANG_FORMAT:-clang-format}"
check=0
case "${1:-}" in
  --check) check=1; shift ;;
  -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
esac

if ! command -v "$clang_format" > /dev/null; then
  echo "format.sh: $clang_format not found (apt-get install clang-format)" >&2
  exit 2
fi
version="$("$clang_format" --version | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p')"
if [ "$version" != 14 ]; then
  echo "format.sh: note: $clang_format is version ${version:-unknown}, the style was fixed with 14" >&2
fi

# The tree's own sources, NUL-separated, relative to the root; with arguments
# (relative to the current directory) only those of them.
own_sources() {
  git ls-files -z --full-name -- "$@" \
    | grep -z -E '\.(h|cpp|c)$' \
    | grep -z -v -E '\.pb\.(h|c)$' \
    | grep -z -v -E '^fuzz/corpus/' \
    || true
}

if [ $# -gt 0 ]; then
  mapfile -d '' files < <(own_sources "$@")
else
  mapfile -d '' files < <(cd "$root" && own_sources '*.h' '*.cpp' '*.c')
fi
cd "$root"
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

jobs="$(nproc 2> /dev/null || echo 2)"
if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 32 "$clang_format" -i --style=file
  exit 0
fi

changed="$(printf '%s\0' "${files[@]}" \
  | CLANG_FORMAT="$clang_format" xargs -0 -P "$jobs" -n 1 sh -c \
      '"$CLANG_FORMAT" --style=file "$1" | cmp -s - "$1" || printf "%s\n" "$1"' sh \
  | sort)"
if [ -n "$changed" ]; then
  printf '%s\n' "$changed"
  echo "format.sh: $(printf '%s\n' "$changed" | wc -l) file(s) would change" >&2
  exit 1
fi
