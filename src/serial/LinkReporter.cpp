/*
 * Routes a message to the given reporter or the diagnostic output.
 */
#include "serial/LinkReporter.h"

#include "common/Diagnostic.h"

void ReportToUser(const LinkReporter& reporter, const std::string& message,
                  const std::string& caption)
{
    // Calling an empty std::function would throw.
    if (reporter)
        reporter(message, caption);
    else
        WriteDiagnostic(caption, message);
}
