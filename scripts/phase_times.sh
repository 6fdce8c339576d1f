# Sourced by the build scripts: `phase NAME COMMAND...` runs COMMAND and
# prints one line with its wall time ("phase: NAME  12 s"), also when it
# fails (its status is returned). With PHASE_LOG set the line is appended
# there too, so a caller running several scripts (.ci/run) can print the
# whole budget at the end.
phase() {
  local name="$1"
  shift
  local started=$SECONDS
  local status=0
  "$@" || status=$?
  local line
  line="$(printf 'phase: %-28s %5d s' "$name" "$((SECONDS - started))")"
  [ "$status" -eq 0 ] || line="$line  (failed, status $status)"
  echo "$line"
  if [ -n "${PHASE_LOG:-}" ]; then echo "$line" >>"$PHASE_LOG"; fi
  return "$status"
}
