#pragma once

#include "serial/LinkReporter.h"

// A reporter that shows the serial link's messages in a box, as the window shows them.
LinkReporter LinkReportBoxes();
