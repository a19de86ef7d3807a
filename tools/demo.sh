#!/bin/sh
# The five programs at work on a generated sample BBS, as a sysop would run
# them: tools/demo.sh BUILD_DIR (the build must be done already, as
# `make demo` does). The sample data directory is BUILD_DIR/demo, made anew
# on every run.
set -eu

build=$(cd "${1:-build}" && pwd)
bin=$build/bin
demo=$build/demo

for program in samplebbs basefix postscan roster cfgsync menuconv; do
  [ "$program" = samplebbs ] && exe=$build/tools/$program || exe=$bin/$program
  if [ ! -x "$exe" ]; then
    echo "demo: $exe is not built; run make first" >&2
    exit 1
  fi
done

rm -rf "$demo"
"$build/tools/samplebbs" "$demo"

# The sample's text is in code page 437, as a DOS BBS keeps it; a UTF-8
# terminal shows it right only when the programs translate it. A value the
# sysop set is kept.
if [ -z "${WENDMARK_CHARSET:-}" ] && [ "$(locale charmap 2>/dev/null)" = UTF-8 ]; then
  WENDMARK_CHARSET=CP437
  export WENDMARK_CHARSET
  echo "Your terminal speaks UTF-8, so WENDMARK_CHARSET=CP437 shows the sample's DOS text in it."
fi
cd "$demo"
PATH=$bin:$PATH

# Shows the command line as it would be typed, runs it, then shows its exit
# status. Output longer than a screenful (roster's 36 users) is shown by
# its first lines and its last, with the number left out. The programs end
# their output without a line end; standard error goes to the terminal as
# it comes.
output=$build/demo-output
trap 'rm -f "$output"' EXIT
run() {
  printf '\n$'
  for word in "$@"; do
    case $word in
      *[!A-Za-z0-9._/-]*) printf " '%s'" "$word" ;;
      *) printf ' %s' "$word" ;;
    esac
  done
  printf '\n'
  status=0
  "$@" >"$output" || status=$?
  lines=$(awk 'END { print NR }' "$output")
  if [ "$lines" -gt 16 ]; then
    head -n 10 "$output"
    printf '   ... %d lines more ...\n' $((lines - 11))
    tail -n 1 "$output"
  else
    cat "$output"
  fi
  printf '\n[exit status %d]\n' "$status"
}

echo
echo "== Rebuild the message index from the headers"
run basefix

echo
echo "== New mail at log-in: a caller with mail in five areas, some of it to"
echo "   their alias, and a caller whose mail has all been read"
run postscan Ada Lanternby
run postscan Bram Tollwick

echo
echo "== The user directory: everyone, a search, and the password listing"
run roster
run roster moss
run roster '*' -p

echo
echo "== The message areas into CONFIG.BBS: created, then updated"
run cfgsync
run cfgsync

echo
echo "== A menu file converted"
run menuconv MAIN.MNU MAINNEW.MNU

echo
echo "== Files written in $demo"
wc -c MSGIDX.BBS MSGINFO.BBS CONFIG.BBS MAINNEW.MNU
