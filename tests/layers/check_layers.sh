#!/usr/bin/env bash
# Checks that every folder of the product includes only from the folders below it:
#   check_layers.sh PROJECT_ROOT
# The layers, lowest first: the format (depends on nothing), the platform layer (its interfaces
# and shared logic, then its Windows and POSIX halves), the reader and writer, the installer's
# jobs, its runs, its window; beside the installer, setup-pack's pieces. A folder not in the
# table below fails the check too, so that a new folder is placed on purpose.
# Prints one line per include that runs up or sideways; exit status 0 when there is none.
set -u
root=${1:?usage: $0 PROJECT_ROOT}
cd "$root" || exit 2

# folder: the folders it may include from, besides itself.
declare -A allowed=(
  [format]=""
  [host]="format"
  [host/win32]="format host"
  [host/posix]="format host"
  [archive]="format host"
  [app/jobs]="format host archive"
  [app/run]="format host archive app/jobs"
  [app/window/resources]=""
  [app/window]="format host host/win32 archive app/jobs app/run app/window/resources"
  [tools/setup-pack/base]="format"
  [tools/setup-pack/text]="format host tools/setup-pack/base"
  [tools/setup-pack/tree]="format host archive tools/setup-pack/base tools/setup-pack/text"
  [tools/setup-pack/image]="format host archive tools/setup-pack/base tools/setup-pack/text"
  [tools/setup-pack/commands]="format host archive tools/setup-pack/base tools/setup-pack/text
                               tools/setup-pack/tree tools/setup-pack/image"
  [tools/setup-pack/cli]="format host tools/setup-pack/base tools/setup-pack/text
                          tools/setup-pack/commands"
  [tools/compact-template]="format host tools/setup-pack/base tools/setup-pack/image"
)

# Each folder's list with single blanks and a blank at both ends, to find " FOLDER " in.
declare -A allowed_list
for folder in "${!allowed[@]}"; do
  read -r -d '' -a below <<<"${allowed[$folder]}"
  allowed_list[$folder]=" ${below[*]} "
done

# A line for each file (its name), then one for each quoted include (the file's name and what it
# includes), all read by one awk.
files=$(find format host archive app tools -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
status=0
reported_files=" "
while read -r file included; do
  folder=${file%/*}
  if [ -z "${allowed[$folder]+set}" ]; then
    case "$reported_files" in
      *" $file "*) ;;
      *) echo "FAILED: $file lies in $folder, which has no place among the layers"
         reported_files+="$file "
         status=1 ;;
    esac
    continue
  fi
  [ -n "$included" ] || continue
  from=${included%/*}
  [ "$included" = "$from" ] && from=.
  [ "$from" = "$folder" ] && continue
  # Only the project's own folders are layers; system and library headers are not.
  [ -d "$from" ] || continue
  case "${allowed_list[$folder]}" in
    *" $from "*) ;;
    *) echo "FAILED: $file includes $included, from $from, which is not below $folder"
       status=1 ;;
  esac
done < <(echo "$files"
         echo "$files" |
           xargs awk 'match($0, /^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"/) {
                        line = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", line)
                        sub(/"$/, "", line)
                        print FILENAME, line
                      }')
exit $status
