#!/bin/sh
# Fails when a Windows program imports a DLL that a bare Windows 10 or 11 does not have:
# the C++ runtime, libgcc, winpthread or the toolkit must be linked in, never beside it.
#   check-imports.sh PROGRAM.exe...
set -eu
allowed="advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
odbc32.dll oleacc.dll oleaut32.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll uuid.dll
version.dll winmm.dll winspool.drv ws2_32.dll imm32.dll"
status=0
for program in "$@"; do
    imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
        tr 'A-Z' 'a-z' | sort -u)
    [ -n "$imports" ] || { echo "$program: no imports found" >&2; status=1; continue; }
    for dll in $imports; do
        case " $(echo $allowed) " in
        *" $dll "*) ;;
        *) echo "$program imports $dll, which Windows does not ship" >&2; status=1 ;;
        esac
    done
    echo "$program imports: $(echo $imports)"
done
exit $status
