#!/usr/bin/env bash
# The README's command table and the program agree: every command `tolvar help` lists has a row,
# every row's command exists, and each command's options (from its --help usage lines) are the
# options its rows name; the program's global options are in the README too.
#   readme-commands.sh BUILD README
set -euo pipefail
build=$1 readme=$2
tolvar() { "$build/wine-run" "$build/bin/tolvar.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
work="$build/readme-commands"
rm -rf "$work"; mkdir -p "$work"
tolvar help > "$work/help.txt"
for c in $(sed -n '/^commands/,/^$/{s/^  \([a-z][a-z-]*\) .*/\1/p}' "$work/help.txt"); do
  tolvar "$c" --help > "$work/usage-$c.txt"
done
python3 - "$readme" "$work" <<'PY'
import glob, os, re, sys
readme, work = sys.argv[1], sys.argv[2]
OPT = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)")
GLOBAL = {"--help", "--json"}
rows = {}
for line in open(readme, encoding="utf-8"):
    m = re.match(r"\| `tolvar ([a-z-]+)([^|]*)` \|", line.replace("\\|", "/"))
    if not m:
        continue
    first = line.split(" | ")[0]
    for cell in re.findall(r"`tolvar ([^`]*)`", first):
        words = cell.split()
        name = words[0]
        rows.setdefault(name, set()).update(o for o in OPT.findall(" ".join(words[1:])) if o not in GLOBAL)
help_text = open(os.path.join(work, "help.txt")).read()
commands = {}
for path in glob.glob(os.path.join(work, "usage-*.txt")):
    name = os.path.basename(path)[len("usage-"):-len(".txt")]
    options = set()
    for line in open(path):
        if line.startswith("usage: tolvar ") or re.match(r"\s+tolvar ", line):
            options.update(o for o in OPT.findall(line.split("tolvar", 1)[1]) if o not in GLOBAL)
    commands[name] = options
bad = []
for name in sorted(set(commands) | set(rows) - {"help", "--help", "--version"}):
    if name in ("help", "--help", "--version"):
        continue
    if name not in rows:
        bad.append(f"the command '{name}' is not in the README's table")
    elif name not in commands:
        bad.append(f"the README names a command 'tolvar {name}' that `tolvar help` does not list")
    elif rows[name] != commands[name]:
        bad.append(f"'{name}': the README names {sorted(rows[name])}, its --help {sorted(commands[name])}")
for option in OPT.findall(help_text.split("commands")[0]):
    if option not in ("--help",) and f"tolvar {option}" not in open(readme, encoding="utf-8").read():
        bad.append(f"the global option '{option}' is not in the README")
for b in bad:
    print("README check:", b)
print("README check: the command table matches the program" if not bad else "README check: FAILED")
sys.exit(1 if bad else 0)
PY
