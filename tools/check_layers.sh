#!/usr/bin/env bash
# Checks that the platform's includes run only downward:
#   host/      may include dos/, graphics/, pc/ and the root
#   dos/       may include pc/ and the root
#   graphics/  may include pc/ and the root
#   pc/        may include the root's front-end interface (host.h) only
#   the root   (machine, front-end interface) may include dos/, graphics/, pc/
# A folder's internal/ headers are its own; the installer includes no host/
# header and no host-facing header of a lower layer (NAME_host.h). Prints each include that breaks a rule; exit 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {  # layer of the including file, layer of the included header
  case "$1" in
    host) [[ $2 != none ]] ;;
    dos | graphics) [[ $2 == "$1" || $2 == pc || $2 == root ]] ;;
    pc) [[ $2 == pc || $2 == root ]] ;;
    root) [[ $2 != host ]] ;;
    install) [[ $2 != host ]] ;;
  esac
}
layer_of() {  # path relative to platform/ -> its layer
  case "$1" in
    */*) echo "${1%%/*}" ;;
    *) echo root ;;
  esac
}

bad=0
while IFS=: read -r file line text; do
  header=${text#*\"}
  header=${header%%\"*}
  [[ -f platform/$header ]] || continue  # a header of the file's own folder or of another part
  if [[ $file == platform/* ]]; then
    from=$(layer_of "${file#platform/}")
  else
    from=install
  fi
  to=$(layer_of "$header")
  if ! allowed "$from" "$to"; then
    echo "$file:$line: $from includes $header ($to)"
    bad=1
  fi
  if [[ $from == install && $header == *_host.h ]]; then
    echo "$file:$line: the installer includes the host-facing $header"
    bad=1
  fi
  if [[ $header == */internal/* && $from != "$to" ]]; then
    echo "$file:$line: $header is internal to $to/"
    bad=1
  fi
done < <(grep -n -H -E '^\s*#\s*include\s+"' -r platform install --include='*.h' --include='*.cpp')
[[ $bad == 0 ]] && echo "layers: every include runs downward"
exit $bad
