#pragma once

// Where the link tells the user something in the middle of an operation (a byte write that
// failed). The link knows no toolkit: each run gives its link a reporter that goes where its
// user looks, the window a message box, tarvex-cli standard error. Each link has its own, so
// that links on threads of their own say each their own.

#include <cstdint>
#include <functional>
#include <string>

using LinkReporter = std::function<void(const std::string& message, const std::string& caption)>;

// Tells the reporter; with none, a diagnostic line on standard error.
void ReportToUser(const LinkReporter& reporter, const std::string& message,
                  const std::string& caption);

// Where the link tells, after each byte the port took, how many have gone out of this write: a
// front end that shows the bytes sent so far. Called on the link's own thread.
using LinkProgress = std::function<void(std::uint32_t sent)>;
