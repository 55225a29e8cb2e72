#pragma once

// The name a screen reader reads for a control. wxWidgets 3.2 gives a GTK panel or text field
// none of its own (only labels are read); on GTK this sets the widget's accessible name, on
// Windows the window's name is what is read.

#include <wx/string.h>

class wxWindow;

void SetAccessibleName(wxWindow* window, const wxString& name);
