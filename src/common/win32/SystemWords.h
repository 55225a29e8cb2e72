#pragma once

// Windows' own words for an error number, for the floors that tell a system error: the serial
// link (the user's language), the reasons and the records (English).

#include <string>

// The words for error (a GetLastError value) in language (a MAKELANGID; 0: the user's), as
// UTF-8 without the line end. Through the wide call: the narrow one gives them in the user's
// ANSI code page (936 for Chinese, 1251 for Russian), and every text here is UTF-8. Empty when
// Windows has no words for the error in that language.
std::string WindowsSystemWords(unsigned long error, unsigned short language = 0);
