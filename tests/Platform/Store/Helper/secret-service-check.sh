#!/bin/sh
# Runs the Secret Service check on a private session bus with its own keyring:
# a secret written by one process is read back by another.
set -eu
helper="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- sh -c '
  printf "test\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$0" write integration/check "tok-123"
  value=$("$0" read integration/check)
  [ "$value" = "tok-123" ] || { echo "read back: $value"; exit 1; }
  echo "written in one process, read in another"
' "$helper"
