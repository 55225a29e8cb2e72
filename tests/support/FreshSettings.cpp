// What the GUI test main does around each test on Linux: a fresh settings home.

#include "support/FreshConfigHome.h"
#include "support/GuiTest.h"

bool UseFreshSettings()
{
    return !UseFreshConfigHome().empty();
}

void RemoveFreshSettings()
{
    RemoveFreshConfigHomes();
}
