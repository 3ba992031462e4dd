#!/usr/bin/env bash
# Only platform/ talks to Qt and the operating system: the folders above it may include
# the C++ standard library and our own headers, nothing else. The build keeps Qt's
# include paths away from them; this also catches system headers, which every target
# can reach. Prints each offending include and fails.
# Usage: layer_check.sh <source root>
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <source root>" >&2
  exit 2
fi
root=$1
layers=(app ui link)

# The C++20 standard library, C compatibility headers in their <cxxx> form included.
standard=" algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
  complex concepts condition_variable coroutine deque exception execution filesystem
  format forward_list fstream functional future initializer_list iomanip ios iosfwd
  iostream istream iterator latch limits list locale map memory memory_resource mutex
  new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
  semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
  streambuf string string_view strstream syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
  vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
  cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype "
standard=$(echo $standard)  # one space between names
own_folders="app ui link platform"

# Checks one file's includes; prints each offence, and the headers of ours it names on
# stdout as "own <path>" lines. $2 says how the file was reached, for the message.
check_includes() {
  local file=$1 via=$2 hit text
  while IFS= read -r hit; do
    # hit: line:text
    text=${hit#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]*)\> ]]; then
      [[ " $standard " == *" ${BASH_REMATCH[1]} "* ]] && continue
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
      # A quoted include names one of our headers from the source root; anything else
      # ("QWidget", "termios.h") is found through the same search as <...>.
      if [[ " $own_folders " == *" ${BASH_REMATCH[1]%%/*} "* && ${BASH_REMATCH[1]} == */* ]]; then
        echo "own ${BASH_REMATCH[1]}"
        continue
      fi
    fi
    echo "bad ${file#"$root"/}:${hit%%:*}: ${text}${via}"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file")
}

# Counts a file's offences and queues the headers of ours it includes.
take_includes() {
  local line
  while IFS= read -r line; do
    case $line in
      own\ *) queue+=("${line#own }") ;;
      bad\ *) echo "${line#bad }"; offences=$((offences + 1)) ;;
    esac
  done < <(check_includes "$1" "$2")
}

offences=0
declare -A seen=()
queue=()
for layer in "${layers[@]}"; do
  if [ ! -d "$root/$layer" ]; then
    echo "FAIL  no $root/$layer: not the source root"
    exit 2
  fi
  while IFS= read -r file; do
    take_includes "$file" ""
  done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.in' \))
done
# A header of the layer that the code above includes brings its own includes along:
# those must keep to the same rule, however deep.
while [ ${#queue[@]} -gt 0 ]; do
  header=${queue[0]}
  queue=("${queue[@]:1}")
  # The folders above are checked file by file already.
  [[ $header == platform/* && -z ${seen[$header]:-} ]] || continue
  seen[$header]=1
  take_includes "$root/$header" "  (reached from the layers above)"
done

if [ $offences -ne 0 ]; then
  echo "FAIL  $offences include(s) above platform/ reach past the C++ standard library and our own headers"
  exit 1
fi
echo "ok    app/, ui/ and link/ include only the C++ standard library and our own headers"

# The layer knows nothing of this program: its identity comes from ui/version.cmake
# through the application, never from a literal in platform/, in any case.
identity=$(sed -n 's/^set(HALVEX_\(COMPANY_NAME\|PRODUCT_NAME\|PORTS_VARIABLE\|APP_ID\) "\(.*\)")$/\2/p' \
  "$root/ui/version.cmake")
if [ "$(grep -c . <<<"$identity")" -ne 4 ]; then
  echo "FAIL  expected the name, vendor, ports variable and id in ui/version.cmake, found: $identity"
  exit 2
fi
named=0
while IFS= read -r word; do
  [ -n "$word" ] || continue
  if grep -rniF --include='*.h' --include='*.cpp' -e "$word" "$root/platform"; then
    named=$((named + 1))
  fi
done <<<"$identity"
if [ $named -ne 0 ]; then
  echo "FAIL  platform/ names the program (its name, vendor, ports variable or id)"
  exit 1
fi
echo "ok    platform/ names nothing of the program"
