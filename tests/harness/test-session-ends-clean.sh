#!/bin/sh
# The test session ends with its command's own status, and takes with it a
# file system mounted in its runtime folder (as the document portal mounts
# runtime/doc) and the folders themselves.
#   test-session-ends-clean.sh SCRIPTS/test-session
session=$1
[ "$(id -u)" = 0 ] || exit 77
out=$(mktemp)
"$session" sh -c 'mkdir "$XDG_RUNTIME_DIR/doc" && mount -t tmpfs portal "$XDG_RUNTIME_DIR/doc" || exit 99
echo "$XDG_RUNTIME_DIR" >"$0"; exit 3' "$out"
status=$?
runtime=$(cat "$out")
rm -f "$out"
[ "$status" = 99 ] && exit 77
fail=0
[ "$status" = 3 ] || { echo "the session ended with $status, not the command's 3"; fail=1; }
[ -n "$runtime" ] || { echo "the command did not run"; exit 1; }
if awk -v dir="$runtime" 'index($2, dir) == 1 { found = 1 } END { exit !found }' /proc/self/mounts; then
    echo "a mount under $runtime is left behind"
    umount -l "$runtime/doc"
    fail=1
fi
[ -e "$runtime" ] && { echo "$runtime is left behind"; fail=1; }
exit $fail
