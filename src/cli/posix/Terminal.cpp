/*
 * Asks the system about the standard input descriptor; an error counts as no terminal.
 */
#include "cli/Terminal.h"

#include <unistd.h>

bool StandardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}
