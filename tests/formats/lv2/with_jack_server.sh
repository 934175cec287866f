#!/usr/bin/env bash
# with_jack_server.sh PROGRAM [ARGS...]: runs a program with a JACK server of
# its own on the dummy backend (no sound hardware), named after this script's
# process so that tests running at once do not share one; clients find it
# through JACK_DEFAULT_SERVER. The server is stopped by its process id however
# the program ends.
set -uo pipefail
name="dvq-test-$$"
log=$(mktemp)
jackd --no-realtime --name "$name" -d dummy -r 48000 -p 256 >"$log" 2>&1 &
server=$!
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -f "$log"
}
trap stop EXIT
trap 'exit 130' INT TERM

export JACK_DEFAULT_SERVER=$name
# jack_wait starts no server of its own, as a client with no server would.
export JACK_NO_START_SERVER=1
if ! jack_wait --server "$name" --wait --timeout 10 >/dev/null 2>&1 || ! kill -0 "$server" 2>/dev/null; then
  echo "the JACK server '$name' did not start:"
  cat "$log"
  exit 1
fi
"$@"
status=$?
if ! kill -0 "$server" 2>/dev/null; then
  echo "the JACK server '$name' ended while the program ran:"
  cat "$log"
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
