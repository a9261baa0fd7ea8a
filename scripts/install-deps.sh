#!/usr/bin/env bash
# Installs the Debian packages given as arguments that are not installed yet.
# Quiet and quick when everything is there; needs root (or sudo) otherwise.
# Another install running at the same time (a second `make` target, the system's own
# updates) holds the package manager's lock: this waits for it, up to
# OSTREL_DEPS_LOCK_WAIT seconds (default 600), then stops with a message naming the wait.
set -euo pipefail
missing=()
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
lock_wait=${OSTREL_DEPS_LOCK_WAIT:-600}
case "$lock_wait" in '' | *[!0-9]*) echo "install-deps: OSTREL_DEPS_LOCK_WAIT must be a number of seconds" >&2; exit 2 ;; esac
deadline=$((SECONDS + lock_wait))

# Runs apt-get with its arguments; while it fails on a lock another process holds, tries
# again every 5 seconds until the deadline.
apt_get() {
  local log status said=0
  log=$(mktemp)
  while :; do
    status=0
    # apt waits for the dpkg lock itself for the time left; the lists lock of `update`
    # fails at once, which the loop retries.
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" \
      >"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then rm -f "$log"; return 0; fi
    if ! grep -Eq 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$log"; then
      cat "$log" >&2
      rm -f "$log"
      return "$status"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$log" >&2
      rm -f "$log"
      echo "install-deps: the package manager stayed locked by another process for ${lock_wait} s;" \
        "run this again once it has finished (OSTREL_DEPS_LOCK_WAIT sets the wait)" >&2
      return 1
    fi
    if [ "$said" -eq 0 ]; then
      echo "install-deps: another process holds the package manager's lock; waiting up to ${lock_wait} s" >&2
      said=1
    fi
    sleep 5
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
