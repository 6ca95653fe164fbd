# Shared helpers of the project's set-up scripts. Sourced, not run.
set -euo pipefail

TALVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TALVO_CACHE="${TALVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvo}"
JOBS="${JOBS:-$(nproc)}"

say() { printf '[talvo] %s\n' "$*" >&2; }
fail() { printf '[talvo] error: %s\n' "$*" >&2; exit 1; }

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
