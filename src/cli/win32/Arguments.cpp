#include "cli/Arguments.h"

#include <cwchar>

#include <windows.h>
#include <shellapi.h>

#include "common/win32/Utf16.h"

// From the wide command line: argv holds the arguments in the ANSI code page, which has no
// "测试" and, in most, no "ü", while everything after this reads them as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return {argv + 1, argv + argc};
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(Utf8FromUtf16(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return args;
}
