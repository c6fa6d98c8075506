#!/usr/bin/env bash
# Runs every command of the EXAMPLES section of the man page PAGE as a user
# would copy it from man(1): the page of the build tree BUILD is rendered
# with man -l, each block of commands (the lines indented below the prose)
# runs with bash, in order, in one fresh folder with HOME inside it and the
# programs on PATH under their installed names. The files an example takes
# as the user's own (a product, a picture, a skin description, an emulator's
# C: folder) are made first; everything else the examples make themselves.
# A command that fails fails the test. Every installer run must install
# (exit code 1); a run meant for a window runs headless with Alt+S pressed
# (and what it would record with --record-script is that Alt+S).
# Usage: examples_test.sh SOURCE BUILD PAGE
set -euo pipefail
source=$1 build=$2 page=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/plv3_examples_XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/home" "$work/run" "$work/tmp"

# The programs under their installed names.
ln -s "$build/skincomp/skincomp" "$work/bin/skincomp"
ln -s "$build/tools/krmpack" "$work/bin/krmpack"
ln -s "$build/tools/mkmedium" "$work/bin/mkmedium"
printf 'key Alt+S\n' > "$work/alt-s.script"
# A window run's --record-script gets the script of what its user did: Alt+S.
cat > "$work/bin/plv3-install" << END
#!/usr/bin/env bash
headless=() args=()
[[ " \$* " == *" --headless "* ]] || headless=(--headless --script "$work/alt-s.script")
while [ \$# -gt 0 ]; do
  case "\$1" in
    --record-script) cp "$work/alt-s.script" "\$2"; shift 2 ;;
    --record-script=*) cp "$work/alt-s.script" "\${1#*=}"; shift ;;
    *) args+=("\$1"); shift ;;
  esac
done
"$build/install/install" "\${headless[@]}" "\${args[@]}"
code=\$?
[ "\$code" -eq 1 ] || { echo "plv3-install \$*: exit code \$code, not 1 (installed)" >&2; exit 1; }
END
chmod +x "$work/bin/plv3-install"

# The user's own files, in the run folder and in HOME.
product() {
  mkdir -p "$1"
  for name in KRM.BAT PLAVORK3.EXE RESOURCE.KRX WAIT.COM PLAVORK3.DOC; do
    printf 'My own %s\r\n' "$name" > "$1/$name"
  done
  printf 'MY SETTINGS%0100d' 0 > "$1/EINSTELL.KRX"
}
icons() {
  mkdir -p "$1"
  printf 'an icon' > "$1/FIRST.ICO"
}
picture() {
  mkdir -p "$(dirname "$1")"
  ppmmake rgb:20/60/a0 320 200 | pnmtopng > "$1"
}
cd "$work/run"
case $page in
  plv3-install)
    mkdir -p "$work/home/dosbox/c"
    product myproduct
    icons myicons
    picture back.png
    ;;
  mkmedium)
    product "$work/home/plv3"
    icons "$work/home/plv3/icons"
    picture "$work/home/pictures/setup.png"
    ;;
  krmpack)
    product .
    mkdir docs
    printf 'notes\n' > docs/NOTES.TXT
    ;;
  skincomp)
    cp "$source/skincomp/examples/example.txt" skin.txt
    tr -d '\r' < skin.txt > lf.txt
    cp skin.txt ./--version
    ;;
  *)
    echo "no files for the page $page" >&2
    exit 2
    ;;
esac

# The command blocks: the EXAMPLES section's lines indented deeper than its
# prose, each block ended by a form feed line.
MANWIDTH=200 man -l "$build/man/$page.1" 2> /dev/null | col -bx |
  awk '/^[A-Z]/ { if (deep) print "\f"; deep = 0; section = $0; next }
       section != "EXAMPLES" { next }
       /^        / { print substr($0, 12); deep = 1; next }
       /^ +[^ ]/ && deep { print "\f"; deep = 0 }' > "$work/blocks"
[ -s "$work/blocks" ] || { echo "FAIL: $page.1 has no EXAMPLES" >&2; exit 1; }

failures=0 n=0
run_block() {
  n=$((n + 1))
  if ! (HOME=$work/home TMPDIR=$work/tmp PATH=$work/bin:$PATH bash -euo pipefail -c "$1") \
    > "$work/out" 2>&1 < /dev/null; then
    echo "FAIL: example $n of $page(1):" >&2
    printf '%s\n' "$1" | sed 's/^/    /' >&2
    sed 's/^/  | /' "$work/out" >&2
    failures=$((failures + 1))
  fi
}
block=
while IFS= read -r line; do
  if [ "$line" = $'\f' ]; then
    run_block "$block"
    block=
  else
    block+=$line$'\n'
  fi
done < "$work/blocks"

[ -z "$(ls -A "$work/tmp")" ] || { echo "FAIL: the examples left $(ls -A "$work/tmp") in TMPDIR" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
echo "the $n examples of $page(1) ran"
