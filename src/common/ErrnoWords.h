#pragma once

// The C library's words for an error number (errno): in English for what scripts and files read
// (a record, --json, the link's line on standard error), or in the user's language for what a
// person reads in a box or a reason.

#include <string>

#include "common/Texts.h"

// TextLanguage::User gives English until SpeakErrnoWordsInUsersLanguage was called.
std::string ErrnoWords(int error, TextLanguage language);

// From now on, TextLanguage::User gives the words in the language that the user's environment
// asks for (LC_ALL, LC_MESSAGES or LANG, and LANGUAGE as gettext reads it), as UTF-8. For a
// program that speaks the user's language itself: one that speaks English keeps English words.
void SpeakErrnoWordsInUsersLanguage();
