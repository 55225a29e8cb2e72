#!/bin/sh
# msgfilter's filter for the pseudo-language: each text of the template accented, and longer by
# about a third, so that a window laid out for English shows where a longer language would not
# fit. Reads one message on standard input, writes it on standard output. The padding goes at
# the end, after any format directive or line break; the accents leave %s, %1$s and & alone.
set -eu
text=$(cat)
length=$(printf '%s' "$text" | wc -m)
pad=$(( (length + 2) / 3 ))
# As UTF-8 whatever the locale (sed's y/// drops the accented letters in some).
printf '%s' "$text" | python3 -c '
import sys
text = sys.stdin.buffer.read().decode("utf-8")
table = str.maketrans("aeiouyAEIOUYcnCN", "àéîõüýÀÉÎÕÜÝçñÇÑ")
sys.stdout.buffer.write(text.translate(table).encode("utf-8"))'
[ "$pad" -gt 0 ] && printf '%*s' "$pad" '' | tr ' ' '~'
exit 0
