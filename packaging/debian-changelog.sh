#!/usr/bin/env bash
# Writes CHANGELOG.md as a Debian changelog on standard output, one entry per
# released version, newest first, lines within 80 columns:
#   debian-changelog.sh CHANGELOG.md PACKAGE "NAME <ADDRESS>"
# CHANGELOG.md gives days; Debian wants each entry later than the one before,
# so releases of the same day are stamped a minute apart from midnight.
set -euo pipefail

awk -v package="$2" -v maintainer="$3" '
  function flush_item() {
    if (item == "") return
    wrap(item, "    - ", "      ")
    item = ""
  }
  function wrap(text, first, rest,   words, n, i, line) {
    n = split(text, words, " ")
    line = first words[1]
    for (i = 2; i <= n; i++) {
      if (length(line) + 1 + length(words[i]) > 78) { print line; line = rest words[i] }
      else line = line " " words[i]
    }
    print line
  }
  function run(command,   answer) {
    command | getline answer
    close(command)
    return answer
  }
  function close_entry(   later, i, seconds) {
    flush_item()
    if (version == "") return
    for (i = entries + 1; i <= count; i++) if (dates[i] == date) later++
    seconds = run("date -u -d " date " +%s") + 60 * later
    printf "\n -- %s  %s\n", maintainer, run("date -u -R -d @" seconds)
    version = ""
  }
  NR == FNR { if (/^## \[[0-9]/) dates[++count] = $4; next }
  /^## \[[0-9]/ {
    close_entry()
    version = $2; gsub(/[][]/, "", version)
    date = $4
    if (entries++) print ""
    printf "%s (%s) unstable; urgency=medium\n", package, version
    next
  }
  /^## / { close_entry(); next }  # an unreleased section waits for its version
  version == "" { next }
  /^### / { flush_item(); sub(/^### /, ""); print ""; print "  * " $0 ":"; next }
  /^- / { flush_item(); item = substr($0, 3); next }
  /^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
  /^$/ { flush_item(); next }
  END { close_entry() }
' "$1" "$1"
