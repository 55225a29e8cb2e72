/*
 * Builds one query from the command line, hands it to the record reader, and turns the count of
 * problems that comes back into the exit status. Records go to standard output and problems to the
 * error stream, so output piped elsewhere holds no messages.
 */
#include "cli/CliRecords.h"

#include <filesystem>
#include <system_error>

#include "common/Diagnostic.h"
#include "common/Texts.h"
#include "records/RecordFile.h"
#include "records/RecordQuery.h"

namespace
{
// As --help lists it: a file could not be read, or a line was no record.
constexpr int kExitRecordProblem = 1;
} // namespace

int RunRecords(const CliOptions& options, CliContext& context)
{
    const std::string prefix = DiagnosticProgramName() + ": ";
    RecordQuery query;
    query.files = options.recordFiles;
    query.since = options.since;
    query.until = options.until;
    // The first option set wins, in the order csv, summary, yield, failures. With csv and summary
    // both set the output is CSV; with none set it is JSON lines.
    query.format = options.csv        ? RecordFormat::Csv
                   : options.summary  ? RecordFormat::Summary
                   : options.yield    ? RecordFormat::Yield
                   : options.failures ? RecordFormat::Failures
                                      : RecordFormat::JsonLines;
    if (query.files.empty())
    {
        const std::string path = DefaultRecordPath();
        if (path.empty())
        {
            context.err << prefix
                        << Translated(TextLanguage::User,
                                      N_("no record file: the system names no folder for it"))
                        << "\n";
            return kExitRecordProblem;
        }
        // Before the first operation there is no file, and nothing to print.
        std::error_code error;
        // The overload taking an error code does not throw. A check that fails also returns false,
        // so it ends here with exit 0 as an absent file does.
        if (!std::filesystem::exists(std::filesystem::u8path(path), error))
            return kExitDone;
        query.files.push_back(path);
    }

    const std::size_t problems = WriteRecords(query, context.out,
                                              [&](const RecordProblem& problem)
                                              {
                                                  context.err << prefix << problem.file;
                                                  if (problem.line > 0)
                                                      context.err << ":"
                                                                  << std::to_string(problem.line);
                                                  context.err << ": " << problem.why << "\n";
                                              });
    return problems == 0 ? kExitDone : kExitRecordProblem;
}
