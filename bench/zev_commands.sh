#!/bin/sh
# Time and peak memory of zev's commands on inputs made to cost the most:
# 13 MB of short lines, 160,000 malformed lines, a table of 65,535 records of
# one code with distinct qualifiers (and the same with wildcards), a 10 MB
# line. Goals: under 1 s and under 100 MB for the 13 MB input.
#
#   bench/zev_commands.sh [ZEV]      (default: build/host/zev)
#
# And zev import --format fhir of releases into a dictionary: a release of
# 1.1 MB and one of 65,535 concepts of a few bytes each (2 MB), each into
# the dictionary of 65,535 records and into one of a few lines; releases of
# 33.5 MB and 62.7 MB (65,535 concepts with their dated properties). Goal:
# a peak under 10 times the release where the dictionary is no larger.
#
# One line per run: command, input, seconds, peak resident memory in MB
# (for a release, also that peak over the release's size).
# The inputs are made in a temporary folder, removed at the end. Not a test:
# CI does not run it.
set -eu

zev=${1:-build/host/zev}
[ -x "$zev" ] || { echo "no zev at $zev: build it, or name it" >&2; exit 2; }
case $zev in /*) ;; *) zev=$(pwd)/$zev ;; esac
timer=/usr/bin/time
[ -x "$timer" ] || { echo "$timer is missing (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zev-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT PIPE TERM
cd "$work"

# 13 MB of short lines: 104 tables of 13,000 lines each ("T0<TAB>0").
awk 'BEGIN { n = 0; for (t = 0; n < 13631488; t++) for (i = 0; i < 13000 && n < 13631488; i++) {
    line = "T" t "\t" i "\r"; print line; n += length(line) + 1 } }' >short.txt
# 160,000 lines of two columns, in three runs of one table each.
awk 'BEGIN { for (i = 0; i < 160000; i++) printf "G%d\tbad line %d\r\n", int(i / 60000), i }' \
    >malformed.txt
# A dictionary whose G50 holds 65,535 records of code 1, qualifiers 0 to
# 65534; and one whose records each have a wildcard first qualifier.
table() {
    printf 'NOM_TABLE\tNOM_TABLE\t\t\t15\tNoms des tables\r\nNOM_TABLE\tNOM_CHAMP\t\t\t15\tNoms des champs\r\n'
    printf 'NOM_TABLE\tG50\t\t\t5\tEssai\r\nNOM_TABLE\tG999\t\t\t4\tInfo\r\n'
    printf 'NOM_CHAMP\tNOM_TABLE\t\t\t3\tNom\r\nNOM_CHAMP\tNOM_CHAMP\t\t\t3\tNom\r\n'
    printf 'NOM_CHAMP\tG50\t\t\t3\tNom\r\nNOM_CHAMP\tG999\t\t\t4\tInfo\r\n'
    awk -v wild="$1" 'BEGIN { for (i = 0; i < 65535; i++) {
        label = "Label " i
        if (wild) printf "G50\t1\t*%d\t%d\t%d\t%s\r\n", i, i, length(label), label
        else printf "G50\t1\t%d\t\t%d\t%s\r\n", i, length(label), label } }'
    printf 'G999\tVersion\t\t\t9\tVersion 1\r\n'
}
table 0 >onecode.txt
table 1 >wildcards.txt
"$zev" seal onecode.txt >/dev/null 2>&1 || true
"$zev" seal --force wildcards.txt >/dev/null 2>&1 || true
# Dictionaries of one table G50 of 15,000 and of 60,000 records, codes 1 to
# N: dump and search read them by position, so their times should grow with N.
records() {
    printf 'NOM_TABLE\tNOM_TABLE\t\t\t15\tNoms des tables\r\nNOM_TABLE\tNOM_CHAMP\t\t\t15\tNoms des champs\r\n'
    printf 'NOM_TABLE\tG50\t\t\t5\tEssai\r\nNOM_TABLE\tG999\t\t\t4\tInfo\r\n'
    printf 'NOM_CHAMP\tNOM_TABLE\t\t\t3\tNom\r\nNOM_CHAMP\tNOM_CHAMP\t\t\t3\tNom\r\n'
    printf 'NOM_CHAMP\tG50\t\t\t3\tNom\r\nNOM_CHAMP\tG999\t\t\t4\tInfo\r\n'
    awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) { label = "Libelle " i
        printf "G50\t%d\t\t\t%d\t%s\r\n", i, length(label), label } }'
    printf 'G999\tVersion\t\t\t9\tVersion 1\r\n'
}
records 15000 >table15000.txt
records 60000 >table60000.txt
"$zev" seal table15000.txt >/dev/null 2>&1 || true
"$zev" seal table60000.txt >/dev/null 2>&1 || true
# A line of 10 MB.
awk 'BEGIN { s = "x"; while (length(s) < 10485760) s = s s; print s }' >long.txt

# FHIR releases of table G51: N concepts, each with P properties that the
# import does not read (a date of last change), as national releases give.
release() {
    awk -v n="$1" -v props="$2" 'BEGIN {
        printf "{\n  \"resourceType\": \"CodeSystem\",\n  \"id\": \"G51\",\n"
        printf "  \"meta\": {\"profile\": [\"http://hl7.org/fhir/StructureDefinition/CodeSystem|4.0.1\"]},\n"
        printf "  \"url\": \"https://nomenclatures.example.org/fhir/CodeSystem/G51\",\n"
        printf "  \"version\": \"20261201\",\n  \"name\": \"Essai\",\n  \"title\": \"Essai\",\n"
        printf "  \"status\": \"active\",\n  \"description\": \"Nom\",\n  \"caseSensitive\": true,\n"
        printf "  \"content\": \"complete\",\n  \"count\": %d,\n  \"concept\": [\n", n
        for (i = 0; i < n; i++) {
            printf "    {\n      \"code\": \"C%d\",\n", i
            printf "      \"display\": \"Libellé du concept numéro %d de la nomenclature\",\n", i
            printf "      \"property\": [\n"
            for (p = 0; p < props; p++)
                printf "        {\"code\": \"dateMaj\", \"valueDateTime\": \"2026-12-01T00:00:00+01:00\"}%s\n", (p + 1 < props ? "," : "")
            printf "      ]\n    }%s\n", (i + 1 < n ? "," : "")
        }
        printf "  ]\n}\n" }'
}
release 5300 1 >release-1MB.json
release 65535 5 >release-33MB.json
release 65535 11 >release-62MB.json
awk 'BEGIN { printf "{\"resourceType\":\"CodeSystem\",\"id\":\"G51\",\"content\":\"complete\",\"concept\":["
    for (i = 0; i < 65535; i++) printf "%s{\"code\":\"C%d\",\"display\":\"L\"}", (i ? "," : ""), i
    print "]}" }' >release-lean.json
records 3 >few.txt
"$zev" seal few.txt >/dev/null 2>&1 || true

run() {
    what=$1 input=$2
    shift 2
    if "$timer" -f '%e %M' -o "$work/time" "$zev" "$@" >/dev/null 2>&1; then :; fi
    # A command that exits non-zero has that said on the first line.
    read -r seconds kilobytes <<EOF
$(tail -n 1 "$work/time")
EOF
    printf '%-7s %-15s %6s s %7.1f MB' "$what" "$input" "$seconds" "$(echo "$kilobytes" | awk '{ print $1 / 1024 }')"
    case $what in
    fhir) printf ' %6.1f times the release' "$(echo "$kilobytes $(wc -c <"${input%%>*}")" | awk '{ print $1 * 1024 / $2 }')" ;;
    esac
    printf '\n'
}

printf '%-7s %-15s %8s %10s\n' command input time memory
for input in short.txt malformed.txt onecode.txt wildcards.txt long.txt; do
    run check "$input" check "$input"
    run strict "$input" check --strict "$input"
    run seal "$input" seal --force "$input" -o sealed.ZEV
    run export "$input" export "$input" -o exported.tsv
    run import "$input" import --force "$input" -o imported.ZEV
    run diff "$input" diff "$input" onecode.txt
done
for input in table15000.txt table60000.txt; do
    run dump "$input" dump --file "$input" G50
    run search "$input" search --file "$input" libelle G50
done
for release in release-1MB.json release-lean.json; do
    for into in onecode.txt few.txt; do
        rm -f updated.ZEV
        run fhir "$release>$into" import --format fhir "$release" --into "$into" --new-table -o updated.ZEV
    done
done
for release in release-33MB.json release-62MB.json; do
    rm -f updated.ZEV
    run fhir "$release>few.txt" import --format fhir "$release" --into few.txt --new-table -o updated.ZEV
done
