#include "common/ErrnoWords.h"

#include <cstring>

// The C runtime's words are English in every language of Windows; the system's own words for
// its errors are WindowsSystemWords' (SystemWords.h).
std::string ErrnoWords(int error, TextLanguage)
{
    return std::strerror(error);
}

void SpeakErrnoWordsInUsersLanguage()
{
}
