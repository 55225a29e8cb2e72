#!/bin/sh
# msgfilter's filter for the pseudo-language: each text of the template accented, and longer by
# about a third, so that a window laid out for English shows where a longer language would not
# fit. Reads one message on standard input, writes it on standard output. The padding goes at
# the end, after any format directive or line break; the accents leave %s, %1$s and & alone.
set -eu
text=$(cat)
length=$(printf '%s' "$text" | wc -m)
pad=$(( (length + 2) / 3 ))
printf '%s' "$text" | sed 'y/aeiouyAEIOUYcnCN/àéîõüýÀÉÎÕÜÝçñÇÑ/'
[ "$pad" -gt 0 ] && printf '%*s' "$pad" '' | tr ' ' '~'
exit 0
