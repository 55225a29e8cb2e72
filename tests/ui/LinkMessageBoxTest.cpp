// The window shows what the serial link tells its user in a box of the link's own.

#include "support/GuiTest.h" // first: it chooses the modal hook of wxTEST_DIALOG

#include "ui/LinkMessageBox.h"

TEST(LinkMessageBox, TheLinksMessageIsABoxWithItsOwnCaptionAndAnInformationIcon)
{
    wxTEST_DIALOG(ReportToUser(LinkReportBoxes(), "Error Sending Data. Device has been disconnected.", "Device Error"),
                  ExpectMessage("Error Sending Data. Device has been disconnected.", "Device Error",
                                wxOK | wxCENTRE | wxICON_INFORMATION));
}
