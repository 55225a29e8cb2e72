/*
 * Tells a console by GetConsoleMode succeeding, which it does not for a file or pipe.
 */
#include "cli/Terminal.h"

#include <windows.h>

bool StandardInputIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
