#pragma once

// Where the link tells the user something in the middle of an operation (a byte write that
// failed). The link knows no toolkit: each program points this where its user looks, the window
// at a message box, tarvex-cli at standard error.

#include <functional>
#include <string>

using LinkReporter = std::function<void(const std::string& message, const std::string& caption)>;

// Replaces the reporter; an empty one restores the default, a diagnostic line on standard error.
void SetLinkReporter(LinkReporter reporter);

void ReportToUser(const std::string& message, const std::string& caption);
