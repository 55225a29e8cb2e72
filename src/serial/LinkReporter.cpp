#include "serial/LinkReporter.h"

#include <utility>

#include "common/Diagnostic.h"

namespace
{
LinkReporter& CurrentReporter()
{
    static LinkReporter reporter;
    return reporter;
}
} // namespace

void SetLinkReporter(LinkReporter reporter)
{
    CurrentReporter() = std::move(reporter);
}

void ReportToUser(const std::string& message, const std::string& caption)
{
    const LinkReporter& reporter = CurrentReporter();
    if (reporter)
        reporter(message, caption);
    else
        WriteDiagnostic(caption, message);
}
