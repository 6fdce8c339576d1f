# Sourced by the build scripts: `phase NAME COMMAND...` runs COMMAND and
# prints one line with its wall time and the processor time (user + system)
# of everything it ran ("phase: NAME  12 s  cpu 30 s"), also when it fails
# (its status is returned). The processor time does not grow with the load
# of the rest of the machine, the wall time does. With PHASE_LOG set the
# line is appended there too, so a caller running several scripts (.ci/run)
# can print the whole budget at the end.

# Sets _phase_ticks to the processor time of this shell's finished children
# (and theirs, as each waited for its own), in clock ticks: fields 16 and 17
# of its stat. Read in this shell, not in a command substitution's.
_phase_child_ticks() {
  local -a stat
  _phase_ticks=0
  read -r -a stat <"/proc/$BASHPID/stat" || return 0
  # The command name (field 2) is one word for a shell.
  _phase_ticks=$((stat[15] + stat[16]))
}
_PHASE_TICKS_PER_S="$(getconf CLK_TCK 2>/dev/null || echo 100)"

phase() {
  local name="$1"
  shift
  local started=$SECONDS
  _phase_child_ticks
  local ticks_before=$_phase_ticks
  local status=0
  "$@" || status=$?
  _phase_child_ticks
  local cpu=$(((_phase_ticks - ticks_before) / _PHASE_TICKS_PER_S))
  local line
  line="$(printf 'phase: %-28s %5d s  cpu %6d s' "$name" "$((SECONDS - started))" "$cpu")"
  [ "$status" -eq 0 ] || line="$line  (failed, status $status)"
  echo "$line"
  if [ -n "${PHASE_LOG:-}" ]; then echo "$line" >>"$PHASE_LOG"; fi
  return "$status"
}
