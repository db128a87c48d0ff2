#!/usr/bin/env bash
# Checks the messages of every commit since the house rule on them began: a subject of at most
# 72 characters, and a blank line between it and a body. Earlier commits are history as it is.
#   scripts/check-commits.sh            (every commit since the rule)
#   scripts/check-commits.sh FILE       (one message, as the commit-msg hook passes it)
set -euo pipefail
cd "$(dirname "$0")/.."
rule_began=70291315ae89d13b7c1b865a69898c11ac3ed5ce

check() { # $1: where the message comes from; the message on stdin
  local subject second
  IFS= read -r subject || subject=
  IFS= read -r second || second=
  if [ -z "$subject" ]; then
    echo "$1: empty subject" >&2; return 1
  fi
  if [ "${#subject}" -gt 72 ]; then
    echo "$1: subject longer than 72 characters: $subject" >&2; return 1
  fi
  if [ -n "$second" ]; then
    echo "$1: no blank line after the subject" >&2; return 1
  fi
}

if [ $# -eq 1 ]; then
  grep -v '^#' "$1" | check "commit message"
  exit
fi

# A shallow clone may not reach the rule's first commit: then every commit it holds is checked.
if git cat-file -e "$rule_began^{commit}" 2>/dev/null; then
  commits=$(git rev-list --no-merges "$rule_began..HEAD")
else
  commits=$(git rev-list --no-merges HEAD)
fi
failed=0
for commit in $commits; do
  git log -1 --format=%B "$commit" | check "commit $(git rev-parse --short "$commit")" || failed=1
done
exit $failed
