// The tests' settings on Windows: the program's registry keys in the test's own Wine prefix,
// removed before and after each test.

#include "support/GuiTest.h"
#include "support/RegistryTool.h"

bool UseFreshSettings()
{
    return RemoveStoredSettings();
}

void RemoveFreshSettings()
{
    RemoveStoredSettings();
}
