# Sourced by the CI scripts. The presets' builds and tests take their -j
# from CMake's and CTest's own variables: JOBS (default: the cores) when
# those are not set.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-${JOBS:-$(nproc)}}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-${JOBS:-$(nproc)}}

# install_missing PKG... installs those of the
# Debian packages that are not installed yet: nothing at all when every one
# is there, and one apt-get update at most. PKG:ARCH names a package of
# another architecture, which is added to dpkg's list first; a bare name
# means this machine's architecture (or all), even where the package is
# installed for others too (where `dpkg -s` gives up as ambiguous).

installed() {
  local name=${1%%:*} arch=${1#*:}
  [ "$name" != "$1" ] || arch="$(dpkg --print-architecture)|all"
  dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$name" 2>/dev/null | grep -E "^($arch) ii" >/dev/null
}

install_missing() {
  # One at a time: stages that run side by side would otherwise start
  # apt-gets that fight for its locks.
  (
    flock 9
    local need=() pkg
    for pkg in "$@"; do
      installed "$pkg" || need+=("$pkg")
    done
    [ ${#need[@]} -gt 0 ] || exit 0
    for pkg in "${need[@]}"; do
      case $pkg in
        *:*) dpkg --print-foreign-architectures | grep -x "${pkg#*:}" >/dev/null || dpkg --add-architecture "${pkg#*:}" ;;
      esac
    done
    echo "installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    local apt=(apt-get -y -q -o DPkg::Lock::Timeout=600)
    # The package lists of an earlier update serve when they hold every
    # package; only when they do not (a fresh machine, a new architecture)
    # are they fetched.
    "${apt[@]}" install "${need[@]}" >/dev/null 2>&1 ||
      { "${apt[@]}" update && "${apt[@]}" install "${need[@]}"; }
  ) 9>"${TMPDIR:-/tmp}/series-ci-install.lock"
}
