#!/usr/bin/env bash
# Checks the manual pages that help2man made from the programs' --help:
#   manualPagesTest.sh PROGRAM PAGE [PROGRAM PAGE]...
# - man finds nothing to warn about (at 80 columns and at 65);
# - every option of a program's --help (its subcommands' included) is on its page;
# - no page names an option that none of the programs has.
set -uo pipefail
export LC_ALL=C.UTF-8

# The options a help text lists or names.
optionsIn() {
    grep -oE -- '--[[:alpha:]][[:alnum:]-]*' | sort -u
}

# The help of a program, with its subcommands' for velmora-cli.
helpOf() {
    local program=$1
    "$program" --help 2>&1
    if [[ $(basename "$program") == velmora-cli ]]; then
        for command in history queue worker; do "$program" "$command" --help 2>&1; done
    fi
}

known=$(for ((i = 1; i <= $#; i += 2)); do helpOf "${!i}"; done | optionsIn)
failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}

for ((i = 1; i <= $#; i += 2)); do
    next=$((i + 1))
    program=${!i} page=${!next}
    name=$(basename "$program")
    [ -f "$page" ] || { fail "$name: no page at $page"; continue; }
    for width in 80 65; do
        warnings=$(MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$name at $width columns: $warnings"
    done
    text=$(zcat "$page" | sed 's/\\-/-/g')
    missing=$(comm -23 <(helpOf "$program" | grep -E '^ +(-[[:alnum:]], )?--' | optionsIn) <(optionsIn <<<"$text"))
    [ -z "$missing" ] || fail "$name: options of --help missing from the page:" $missing
    unknown=$(comm -13 <(echo "$known") <(optionsIn <<<"$text"))
    [ -z "$unknown" ] || fail "$name: the page names options no program has:" $unknown
done
echo "manual pages: $(($# / 2)) checked, $failed problems"
[ "$failed" -eq 0 ]
