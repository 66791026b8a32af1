#!/usr/bin/env bash
# Completes command lines with velmora-cli's bash completion and compares the words it offers.
#   bashCompletionTest.sh COMPLETION_FILE VELMORA_CLI
set -uo pipefail
completion=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1090 # the file under test is named on the command line
source "$completion"

# File names to complete, in a folder of their own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch rows.csv report.txt cookies.txt

# The words offered at the end of LINE, sorted, on one line. LINE is split as bash splits it for
# completion: at spaces, with "=" a word of its own.
offered() {
    local line=$1
    local -a words
    read -ra words <<<"${line//=/ = }"
    [[ $line == *" " ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _velmora_cli "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd' ' -
}

passed=0
failed=0
# check PROGRAM MODE LINE|EXPECTED|WHY...: MODE "is" wants exactly EXPECTED, "has" wants each of its words.
check() {
    local program=$1 mode=$2 row line expected why got missing word
    shift 2
    for row in "$@"; do
        IFS='|' read -r line expected why <<<"$row"
        got=$(offered "$program $line")
        missing=
        if [[ $mode == is ]]; then
            [[ $got == "$expected" ]] || missing=yes
        else
            for word in $expected; do
                [[ " $got " == *" $word "* ]] || missing=yes
            done
        fi
        if [[ -z $missing ]]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            printf 'FAIL %s: "velmora-cli %s" offered "%s", wanted %s "%s"\n' "$why" "$line" "$got" "$mode" "$expected"
        fi
    done
}

# The real program: options and values as its --help gives them.
check "$cli" is \
    "--fo|--format|a long option by its start" \
    "--format |csv jsonl tsv|the values of an option listed as a|b|c" \
    "--format=j|jsonl|a value after =" \
    "--format=|csv jsonl tsv|every value right after =" \
    "--sort s|sales|a value by its start" \
    "--pages ||a free value: no option names offered in its place" \
    "--pages 3 --tm|--tmall-only|an option after an option's value" \
    "连衣裙 --tm|--tmall-only|an option after the keyword" \
    "--output ro|rows.csv|a FILE value completes file names" \
    "--cookies=co|cookies.txt|a FILE value after =" \
    "-- --||after -- comes the keyword, never an option"
check "$cli" has \
    "--|--sort --price-low --price-high --tmall-only --pages --filter --market-domain --cookies --format --output --help|every option line of the help" \
    "-|-h --help|the short form beside a long option"

# A program with subcommands, their options given in their usage lines.
fake=$here/helpWithSubcommands
check "$fake" is \
    " |history queue worker|the subcommands at the start" \
    "q|queue|a subcommand by its start" \
    "--sort sales |history queue worker|a subcommand after options" \
    "queue |add list|the second level of a subcommand" \
    "history --|--chart --db --format --keyword --shop --since|a subcommand's options from its usage" \
    "history --format |csv jsonl table tsv|a subcommand option's values" \
    "history --since 2026-01-01 --f|--format|a subcommand option after another's value" \
    "history --chart ro|rows.csv|FILE.svg|FILE.png completes file names" \
    "worker --|--cookies --db --delay --lease --until-empty|options named on the usage line" \
    "worker --lease ||a free value of a subcommand option" \
    "--db ro|rows.csv|a PATH value completes file names" \
    "连衣裙 ||nothing after the keyword: it is not a subcommand" \
    "-- ||after -- comes the keyword, never a subcommand"

echo "$passed passed, $failed failed"
((failed == 0))
