#pragma once

// Points the serial link's reporter at a message box, as the window shows the link's messages.
void ShowLinkReportsInBoxes();
