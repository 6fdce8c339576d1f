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
# --check without files (what scripts/test.sh runs) holds every source except
# those listed in scripts/format_debts.txt, the sources that were not formatted
# when the check came in; it also fails when a listed file is gone or
# formatted, so the list only shrinks (format a listed file, then drop its
# line). With files it checks exactly those.
#
# The style was fixed with clang-format 14 (Debian's clang-format package);
# other major versions break some lines differently. CLANG_FORMAT selects the
# binary (default: clang-format).
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"

clang_format="${CLANG_FORMAT:-clang-format}"
check=0
case "${1:-}" in
  --check) check=1; shift ;;
  -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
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

whole_tree=0
if [ $# -gt 0 ]; then
  mapfile -d '' files < <(own_sources "$@")
else
  whole_tree=1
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

# The files clang-format would change, one per line, sorted: its dry run
# names each place it would change as "FILE:LINE:COL: error: ...". Each
# batch of files prints its names at once (parallel batches would interleave
# their lines otherwise).
unformatted() {
  xargs -0 -P "$jobs" -n 32 sh -c '
    { "$0" --dry-run --Werror --style=file "$@" 2>&1 || true; } \
      | sed -n "s/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: .*-Wclang-format-violations.*\$/\1/p" | sort -u' \
    "$clang_format" | sort -u
}

debts_file=scripts/format_debts.txt
debts=()
if [ "$whole_tree" -eq 1 ] && [ -f "$debts_file" ]; then
  mapfile -t debts < <(grep -v -E '^(#|$)' "$debts_file")
fi

lines() { printf '%s\n' "$@" | sed '/^$/d' | sort -u; }
changed="$(printf '%s\0' "${files[@]}" | unformatted)"
failed=0
if [ ${#debts[@]} -gt 0 ]; then
  listed="$(lines "${debts[@]}")"
  tracked="$(lines "${files[@]}")"
  # Listed but gone, or listed and formatted now: the list has to shrink.
  gone="$(comm -23 <(echo "$listed") <(echo "$tracked"))"
  formatted="$(comm -12 <(echo "$listed") <(echo "$tracked") | comm -23 - <(lines "$changed"))"
  if [ -n "$gone$formatted" ]; then
    { [ -z "$gone" ] || echo "$gone" | sed 's/$/: no such source/'
      [ -z "$formatted" ] || echo "$formatted" | sed 's/$/: formatted now/'; }
    echo "format.sh: remove these lines from $debts_file" >&2
    failed=1
  fi
  # Unformatted and not listed: those fail.
  changed="$(comm -23 <(lines "$changed") <(echo "$listed"))"
fi
if [ -n "$changed" ]; then
  printf '%s\n' "$changed"
  echo "format.sh: $(printf '%s\n' "$changed" | wc -l) file(s) would change" >&2
  failed=1
fi
if [ "$whole_tree" -eq 1 ] && [ ${#debts[@]} -gt 0 ] && [ "$failed" -eq 0 ]; then
  echo "format.sh: every source formatted but the ${#debts[@]} of $debts_file"
fi
exit "$failed"
