#!/bin/sh
# The launcher on a fresh home folder makes an empty catalogue once, starts the
# program inside the catalogue folder, and leaves a catalogue that is already
# there untouched. The program is a stub that records where it was started, so
# no display is needed; the catalogue tool is the real one. The window that
# shows a failure is a stub too, recording what it was given.
#   tst_launcher.sh LAUNCHER CATALOGUE_TOOL
set -eu
launcher=$1
catalogue_tool=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
fail() { echo "FAIL: $case_name: $*"; failed=$((failed + 1)); case_ok=0; }
begin() { case_name=$1; case_ok=1; : >"$work/starts"; : >"$work/messages"; }
end() { [ "$case_ok" = 0 ] || { echo "PASS: $case_name"; passed=$((passed + 1)); }; }

# An installed layout: launcher, program and catalogue tool side by side.
bin=$work/bin
mkdir "$bin"
cp "$launcher" "$bin/stellana-launch"
ln -s "$catalogue_tool" "$bin/stellana-catalogue"
cat >"$bin/stellana" <<'EOF'
#!/bin/sh
echo "$(pwd) args=$#" >>"$STELLANA_TEST_STARTS"
EOF
cat >"$bin/stellana-message" <<'EOF'
#!/bin/sh
printf '%s\n' "$*" >>"$STELLANA_TEST_MESSAGES"
EOF
chmod +x "$bin/stellana-launch" "$bin/stellana" "$bin/stellana-message"
export STELLANA_TEST_STARTS="$work/starts"
export STELLANA_TEST_MESSAGES="$work/messages"

no_window() { [ ! -s "$work/messages" ] || fail "a failure was shown: $(cat "$work/messages")"; }
# A failure shown in a window, in Russian, naming what it says.
window_says() {
  [ -s "$work/messages" ] || { fail "no window shown; stderr: $(cat "$work/out")"; return; }
  for words in "$@"; do
    grep -qF -- "$words" "$work/messages" || fail "the window does not say [$words]: $(cat "$work/messages")"
  done
}

# Starts the launcher the way the menu does: by name through PATH, from an
# unrelated folder. Extra variables come as NAME=VALUE arguments.
elsewhere=$work/elsewhere
mkdir "$elsewhere"
launch() {
  (cd "$elsewhere" && env -u XDG_DATA_HOME PATH="$bin:/usr/bin:/bin" "$@" stellana-launch) \
    >"$work/out" 2>&1
}

starts_in() {
  expected="$1 args=0"
  actual=$(cat "$work/starts")
  [ "$actual" = "$expected" ] || fail "program started as [$actual], expected [$expected]"
}

is_empty_catalogue() {
  tables=$(sqlite3 "$1" "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name" 2>&1) ||
    { fail "$1 is not an SQLite catalogue: $tables"; return; }
  for table in Books Place; do
    echo "$tables" | grep -qx "$table" || fail "$1 has no table $table (has: $tables)"
  done
  books=$(sqlite3 "$1" "SELECT count(*) FROM Books" 2>&1)
  [ "$books" = 0 ] || fail "$1 is not empty: Books holds $books"
}

only_catalogue_in() {
  left=$(ls -A "$1")
  [ "$left" = db.mdb ] || fail "$1 holds [$left], expected only db.mdb"
}

fingerprint() { { stat -c '%i %s %Y' "$1"; cksum <"$1"; } | tr '\n' ' '; }

# --- first start on a fresh home makes the catalogue, the second keeps it ---
begin fresh_home_then_second_start
home=$work/home1
mkdir "$home"
folder=$home/.local/share/stellana
launch HOME="$home" || fail "launcher failed: $(cat "$work/out")"
if [ -f "$folder/db.mdb" ]; then
  is_empty_catalogue "$folder/db.mdb"
  only_catalogue_in "$folder"
  starts_in "$folder"
  no_window
  before=$(fingerprint "$folder/db.mdb")
  sleep 1 # a rewrite within the same second would keep the mtime
  : >"$work/starts"
  launch HOME="$home" || fail "second start failed: $(cat "$work/out")"
  [ "$(fingerprint "$folder/db.mdb")" = "$before" ] || fail "second start changed db.mdb"
  only_catalogue_in "$folder"
  starts_in "$folder"
else
  fail "no catalogue at $folder/db.mdb: $(cat "$work/out")"
fi
end

# --- a db.mdb that is there is used as it is, whatever it holds ---
begin existing_file_untouched
home=$work/home2
folder=$home/.local/share/stellana
mkdir -p "$folder"
printf 'not made by the launcher\n' >"$folder/db.mdb"
before=$(fingerprint "$folder/db.mdb")
launch HOME="$home" || fail "launcher failed: $(cat "$work/out")"
[ "$(fingerprint "$folder/db.mdb")" = "$before" ] || fail "db.mdb was changed"
only_catalogue_in "$folder"
starts_in "$folder"
end

# --- XDG_DATA_HOME decides the folder; empty or relative means the default ---
n=0
for data_home in "$work/data home" "" "relative/data"; do
  begin "XDG_DATA_HOME=[$data_home]"
  n=$((n + 1))
  home=$work/home-xdg-$n
  mkdir -p "$home"
  case $data_home in
    /*) folder=$data_home/stellana ;;
    *) folder=$home/.local/share/stellana ;;
  esac
  launch HOME="$home" XDG_DATA_HOME="$data_home" || fail "launcher failed: $(cat "$work/out")"
  if [ -f "$folder/db.mdb" ]; then
    is_empty_catalogue "$folder/db.mdb"
    starts_in "$folder"
  else
    fail "no catalogue at $folder/db.mdb: $(cat "$work/out")"
  fi
  [ ! -e "$elsewhere/relative" ] || fail "a relative XDG_DATA_HOME was used"
  end
done

# --- a launcher reached through a symbolic link still finds its programs ---
begin through_symlink
home=$work/home3
mkdir -p "$home/bin"
ln -s "$bin/stellana-launch" "$home/bin/stellana-launch"
(cd "$elsewhere" && env -u XDG_DATA_HOME HOME="$home" PATH="$home/bin:/usr/bin:/bin" stellana-launch) \
  >"$work/out" 2>&1 || fail "launcher failed: $(cat "$work/out")"
[ -f "$home/.local/share/stellana/db.mdb" ] || fail "no catalogue made: $(cat "$work/out")"
starts_in "$home/.local/share/stellana"
end

# --- a catalogue tool that fails leaves no db.mdb and starts nothing ---
begin failing_catalogue_tool
broken=$work/broken-bin
mkdir "$broken"
cp "$bin/stellana-launch" "$bin/stellana" "$bin/stellana-message" "$broken/"
cat >"$broken/stellana-catalogue" <<'EOF'
#!/bin/sh
printf 'half a catalogue' >"$1"
printf 'half a journal' >"$1-journal"
echo "cannot write $1: disk full" >&2
exit 1
EOF
chmod +x "$broken/stellana-catalogue"
home=$work/home4
mkdir "$home"
folder=$home/.local/share/stellana
if (cd "$elsewhere" && env -u XDG_DATA_HOME HOME="$home" PATH="$broken:/usr/bin:/bin" stellana-launch) \
  >"$work/out" 2>&1; then
  fail "launcher reported success"
fi
grep -q "disk full" "$work/out" || fail "the tool's message was not passed on: $(cat "$work/out")"
[ -z "$(ls -A "$folder")" ] || fail "left behind: $(ls -A "$folder")"
[ ! -s "$work/starts" ] || fail "program was started: $(cat "$work/starts")"
window_says "Не удалось создать пустой каталог «$folder/db.mdb»" "cannot write db.mdb: disk full"
! grep -q "db.mdb.new" "$work/messages" || fail "the window names the temporary file: $(cat "$work/messages")"
end

# --- a data folder that cannot be made: the failure is shown, nothing starts ---
begin data_home_is_a_file
home=$work/home5
mkdir "$home"
printf 'a file, not a folder\n' >"$home/data"
if launch HOME="$home" XDG_DATA_HOME="$home/data"; then
  fail "launcher reported success"
fi
window_says "Не удалось создать папку каталога «$home/data/stellana»" "XDG_DATA_HOME"
[ ! -s "$work/starts" ] || fail "program was started: $(cat "$work/starts")"
end

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
