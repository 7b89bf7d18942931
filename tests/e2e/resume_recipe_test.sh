#!/usr/bin/env bash
# The manual's resume recipe, taken from the manual as it stands and run three times in a row
# against the example site, as a host restarting the adapter would: every run succeeds, every
# configuration holds one cursor at the most, and no item comes twice.
# Usage: resume_recipe_test.sh ADAPTER SITE_SERVER SOURCE_ROOT WORK_DIR
set -euo pipefail
adapter=$1 server_bin=$2 root=$3 work=$4

fail() {
  echo "resume recipe: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/bin" "$work/host"
ln -s "$adapter" "$work/bin/adapter-feed"

# The lines between the markers, without roff's requests and escapes.
sed -n '/^\.\\" recipe begins$/,/^\.\\" recipe ends$/p' "$root/docs/adapter-feed.1" |
  grep -v '^\.' | sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' >"$work/recipe.sh"
grep -q 'adapter-feed --tarvex-interface 1 --config corpus.toml' "$work/recipe.sh" ||
  fail "no recipe found in the manual"

"$server_bin" "$root/examples/site" "$work/port" "$work/requests.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  kill -0 "$server" 2>/dev/null || fail "the site server did not start"
  sleep 0.1
done
[ -s "$work/port" ] || fail "the site server did not start"
sed "s|@BASE@|http://127.0.0.1:$(cat "$work/port")|g" "$root/examples/site.toml.in" \
  >"$work/host/corpus.toml.in"

for run in 1 2 3; do
  status=0
  (cd "$work/host" && PATH="$work/bin:$PATH" bash "$work/recipe.sh") 2>"$work/run-$run.err" ||
    status=$?
  [ "$status" -eq 0 ] || fail "run $run ended with status $status: $(cat "$work/run-$run.err")"
  cursors=$(grep -c '^cursor' "$work/host/corpus.toml" || true)
  [ "$cursors" -eq $((run > 1 ? 1 : 0)) ] || fail "run $run had $cursors cursor lines"
  cp "$work/host/records.jsonl" "$work/run-$run.jsonl"
done

addresses() { sed -n 's/^{"t":"doc","address":"\([^"]*\)".*/\1/p' "$@"; }
[ -n "$(addresses "$work/run-1.jsonl")" ] || fail "the first run sent no doc record"
twice=$(addresses "$work"/run-*.jsonl | sort | uniq -d)
[ -z "$twice" ] || fail "sent twice: $twice"
echo "resume recipe: three runs, $(addresses "$work"/run-*.jsonl | wc -l) items, none twice"
