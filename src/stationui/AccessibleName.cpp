#include "stationui/AccessibleName.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    window->SetName(name);
#ifdef __WXGTK__
    // GTK and ATK are in the process already, linked by wxWidgets: their two calls are found at
    // run time, so that no GTK headers are needed to build.
    using AccessibleOf = void* (*)(void*);
    using SetName = void (*)(void*, const char*);
    static const auto accessibleOf = reinterpret_cast<AccessibleOf>(
        ::dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetName>(
        ::dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    void* widget = window->GetHandle();
    if (accessibleOf == nullptr || setName == nullptr || widget == nullptr)
        return;
    if (void* accessible = accessibleOf(widget))
        setName(accessible, name.utf8_str());
#endif
}
