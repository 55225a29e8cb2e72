/*
 * Scales the system's GUI font, so that sizes follow the user's own setting.
 */
#include "stationui/StationFont.h"

#include <wx/settings.h>

wxFont StationFont(double scale, bool bold)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetFractionalPointSize(font.GetFractionalPointSize() * scale);
    if (bold)
        font.MakeBold();
    return font;
}
