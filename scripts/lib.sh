# Shared helpers of the project's set-up scripts. Sourced, not run.
set -euo pipefail

TALVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TALVO_CACHE="${TALVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvo}"
JOBS="${JOBS:-$(nproc)}"

say() { printf '[talvo] %s\n' "$*" >&2; }
fail() { printf '[talvo] error: %s\n' "$*" >&2; exit 1; }

# A relative TMPDIR names a folder of the caller's working directory, which
# the scripts leave (and CTest runs each test in a folder of its own): it is
# made absolute here, while that directory is still the current one, by the
# name that the kernel resolves it to ("LINK/.." from LINK's target, not
# from the folder that holds LINK; "-" a folder like any other).  One that
# names no directory is left as it is, for require_tmpdir to refuse where a
# temporary directory is needed; the other scripts go on.
TALVO_TMPDIR_ERROR=""
if [[ -n ${TMPDIR:-} && $TMPDIR != /* ]]; then
  if _talvo_tmp=$(CDPATH='' cd -P -- "./$TMPDIR" 2>/dev/null && pwd -P); then
    export TMPDIR=$_talvo_tmp
  else
    TALVO_TMPDIR_ERROR="TMPDIR ($TMPDIR) names no directory"
  fi
  unset _talvo_tmp
fi

# require_tmpdir: stops, with one line, unless TMPDIR is unset or names a
# directory.
require_tmpdir() {
  [[ -z $TALVO_TMPDIR_ERROR ]] || fail "$TALVO_TMPDIR_ERROR"
  [[ -z ${TMPDIR:-} || -d $TMPDIR ]] || fail "TMPDIR ($TMPDIR) names no directory"
}

# Debian packages the build and the tests need.
TALVO_PACKAGES=(cmake ninja-build g++ python3 libgtest-dev libgmock-dev
                libbenchmark-dev zlib1g-dev libncurses-dev xz-utils curl git
                binutils netbase)

ensure_packages() {
  local missing=()
  for p in "${TALVO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  say "installing packages: ${missing[*]}"
  local sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# run_suite NAME COMMAND...: runs COMMAND, a test suite, with a temporary
# directory of its own (TMPDIR and TEST_TMPDIR), private to the user as
# mktemp makes it (mode 0700), in the one that the script was given.  A
# suite that passes must leave it empty: what is left there is listed (the
# first 40 entries, then how many more) and the run fails.  A suite that
# fails keeps it, with the scratch of its failed tests inside, and names it.
run_suite() {
  local name=$1 tmp
  shift
  require_tmpdir
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/talvo-$name.XXXXXX") ||
    fail "cannot make a temporary directory in ${TMPDIR:-/tmp}"
  TMPDIR="$tmp" TEST_TMPDIR="$tmp" "$@" || fail "the $name suite failed; its temporary files are in $tmp"
  if [[ -n $(ls -A "$tmp") ]]; then
    say "the $name suite passed, but left in its temporary directory $tmp:"
    # awk reads the listing to its end, so that find never writes to a
    # closed pipe, however long it is.
    { find "$tmp" -mindepth 1 -maxdepth 3 2>&1 || true; } |
      awk 'NR <= 40 { print } END { if (NR > 40) printf "... and %d more\n", NR - 40 }' >&2 || true
    fail "a test leaves files behind"
  fi
  rmdir "$tmp"
}
