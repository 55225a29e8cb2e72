#pragma once

// Whether a person types at standard input (a terminal or console), or a program feeds it.
bool StandardInputIsTerminal();
