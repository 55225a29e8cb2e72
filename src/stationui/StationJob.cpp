/*
 * Turns the program's arguments into a StationJob, checks that job as a whole, and derives from it
 * the sockets, the record path and the line that describes it. ReadJobArguments handles what can
 * be judged from the arguments alone; CheckJob then goes to the fixture file and the port table.
 * Nothing is kept between calls: what one step finds reaches the next in the job. Errors come back
 * as texts, an empty one meaning success, so a caller tests Empty() before using the rest.
 */
#include "stationui/StationJob.h"

#include <CLI/CLI.hpp>

#include "device/Commands.h"
#include "ports/PortDetails.h"
#include "ports/PortList.h"
#include "records/RecordFile.h"
#include "station/FixtureFile.h"
#include "station/SamePort.h"

namespace
{
// A whole number from min to max, as typed; none otherwise.
std::optional<unsigned long> WholeNumber(const std::string& text, unsigned long min,
                                         unsigned long max)
{
    // Digits only, and at most nine, so std::stoul can neither throw nor overflow: 999999999 fits
    // even a 32-bit unsigned long. Signs, blanks and decimals are refused here; leading zeros
    // pass, so "007" gives 7.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long number = std::stoul(text);
    if (number < min || number > max)
        return std::nullopt;
    return number;
}
} // namespace

BothTexts SetLot(StationJob& job, const std::string& text)
{
    // Cleared before the text is looked at, so a refused text leaves no lot rather than the
    // previous one.
    job.lot.reset();
    if (text.empty())
        return {};
    // "1" and "999999" are taken; "0" and "1000000" are out of range and give the error.
    const std::optional<unsigned long> size = WholeNumber(text, 1, kLotLimit);
    if (!size)
        return InBoth(N_("--lot takes the lot's size, a whole number from 1, not \"%s\""), {text});
    job.lot = *size;
    return {};
}

JobArguments ReadJobArguments(const std::vector<std::string>& args)
{
    JobArguments read;
    read.given = !args.empty();
    if (!read.given)
        return read;
    StationJob& job = read.job;
    // Plain strings receive these values first; they are copied to the job only when the option
    // was counted. That keeps an option left out apart from one given an empty value, which
    // CheckJob refuses for the fixture and the record file.
    std::string fixture;
    std::string lot;
    std::string retry;
    std::string record;
    std::string station;
    std::string operatorName;
    CLI::App parser("tarvex-station");
    // Called without a name, this removes CLI11's built-in help flag, so --help ends as a parse
    // error like any unknown option.
    parser.set_help_flag();
    parser.add_option("--fixture", fixture);
    // Each --port takes one value and may be repeated; the values keep their order, which later
    // numbers the sockets.
    parser.add_option("--port", job.ports)->allow_extra_args(false)->take_all();
    parser.add_option("--range", job.range);
    parser.add_option("--threshold", job.threshold);
    parser.add_option("--station", station);
    parser.add_option("--operator", operatorName);
    parser.add_option("--lot", lot);
    parser.add_option("--retry", retry);
    parser.add_flag("--repeat", job.repeat);
    parser.add_option("--record", record);
    parser.add_flag("--no-record", job.noRecord);
    // CLI11 takes its arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try
    {
        parser.parse(reversed);
    }
    catch (const CLI::ParseError& error)
    {
        // TRANSLATORS: %s is the parser's own reason, in English.
        read.error = InBoth(N_("the command line is not a job: %s"), {error.what()});
        return read;
    }
    if (parser.count("--fixture") > 0)
        job.fixture = fixture;
    if (parser.count("--station") > 0)
        job.station = station;
    if (parser.count("--operator") > 0)
        job.operatorName = operatorName;
    if (parser.count("--record") > 0)
        job.recordFile = record;
    if (parser.count("--lot") > 0)
    {
        // An empty value passes here and means no lot, whereas an empty --retry below is an error.
        read.error = SetLot(job, lot);
        if (!read.error.Empty())
            return read;
    }
    if (parser.count("--retry") > 0)
    {
        const std::optional<unsigned long> more = WholeNumber(retry, 0, kRetryLimit);
        if (!more)
        {
            read.error = InBoth(N_("--retry takes a whole number from 0 to %1$s, not \"%2$s\""),
                                {std::to_string(kRetryLimit), retry});
            return read;
        }
        job.retry = static_cast<unsigned>(*more);
    }
    if (job.recordFile && job.noRecord)
        read.error = InBoth(N_("--record and --no-record exclude each other"));
    return read;
}

// Returns the first error found, with the checks on the job's own fields ahead of those that read
// files or list ports. Limits already applied to the arguments are tested again, since a job need
// not come from ReadJobArguments.
BothTexts CheckJob(const StationJob& job, std::vector<JobSocket>& sockets,
                   const std::string& tableRoot)
{
    // Emptied first and filled only at the end, so every refusal leaves the caller without
    // sockets.
    sockets.clear();
    if (job.fixture && !job.ports.empty())
        return InBoth(N_("--fixture and --port exclude each other"));
    if (!job.fixture && job.ports.empty())
        return InBoth(N_("the job names no socket: give --fixture FILE or --port PORT"));
    if (job.range != "4g" && job.range != "12g")
        return job.range.empty() ? InBoth(N_("the job needs --range 4g or 12g"))
                                 : InBoth(N_("--range must be 4g or 12g, not %s"), {job.range});
    if (!ParseThreshold(job.threshold))
        return job.threshold.empty() ? InBoth(N_("the job needs --threshold"))
                                     : InBoth(kInvalidThresholdText);
    if (job.retry > kRetryLimit)
        return InBoth(N_("--retry takes a whole number from 0 to %1$s, not \"%2$s\""),
                      {std::to_string(kRetryLimit), std::to_string(job.retry)});
    if (job.lot && *job.lot == 0)
        return InBoth(N_("--lot takes the lot's size, a whole number from 1, not \"%s\""), {"0"});
    if (job.recordFile && job.recordFile->empty())
        return InBoth(N_("--record needs a file name"));

    std::vector<JobSocket> named;
    if (job.fixture)
    {
        if (job.fixture->empty())
            return InBoth(N_("--fixture needs a file name"));
        std::vector<FixtureSocket> read;
        if (BothTexts unread = ReadFixtureFile(*job.fixture, read); !unread.Empty())
            return unread;
        for (const FixtureSocket& socket : read)
            named.push_back({socket.name, socket.port});
    }
    else
        for (std::size_t i = 0; i < job.ports.size(); ++i)
        {
            if (job.ports[i].empty())
                return InBoth(N_("--port needs a port"));
            // Named from 1 by position: the second --port becomes socket "2".
            named.push_back({std::to_string(i + 1), job.ports[i]});
        }
    std::vector<std::string> bindings;
    bindings.reserve(named.size());
    for (const JobSocket& socket : named)
        bindings.push_back(socket.binding);
    PortList ports;
    // The list must be filled before it is described, and both come before the comparison, which
    // takes the ports along with the bindings.
    ListSerialPorts(ports, tableRoot);
    DescribePorts(ports, tableRoot);
    if (BothTexts repeated = RepeatedPortsAmong(bindings, ports); !repeated.Empty())
        return repeated;
    sockets = std::move(named);
    return {};
}

std::optional<std::string> JobRecordPath(const StationJob& job)
{
    // noRecord wins even if a record file is set as well.
    if (job.noRecord)
        return std::nullopt;
    return job.recordFile ? *job.recordFile : DefaultRecordPath();
}

// Range, threshold and the fixture or ports are always there; the other parts are added only when
// set, each after "; ". In English, range 4g with ports A and B and a lot of 50 ends in "ports A,
// B; lot of 50".
std::string JobLine(const StationJob& job)
{
    std::string where;
    if (job.fixture)
        where = TextIn(TextLanguage::User, N_("fixture %s"), {*job.fixture});
    else
    {
        std::string ports;
        for (const std::string& port : job.ports)
            ports += (ports.empty() ? "" : ", ") + port;
        where = TextIn(TextLanguage::User, N_("ports %s"), {ports});
    }
    // TRANSLATORS: %1$s is the range (4g or 12g), %2$s the threshold, %3$s the fixture or ports.
    std::string line = TextIn(TextLanguage::User, N_("Range %1$s, threshold %2$s, %3$s"),
                              {job.range, job.threshold, where});
    if (job.station)
        line += "; " + TextIn(TextLanguage::User, N_("station %s"), {*job.station});
    if (job.operatorName)
        line += "; " + TextIn(TextLanguage::User, N_("operator %s"), {*job.operatorName});
    if (job.lot)
        line += "; " + TextIn(TextLanguage::User, N_("lot of %s"), {std::to_string(*job.lot)});
    if (job.retry > 0)
        line += "; " + TextIn(TextLanguage::User, N_("%s retries"), {std::to_string(job.retry)});
    if (job.repeat)
        line += "; " + TextIn(TextLanguage::User, N_("repeats allowed"));
    if (job.noRecord)
        line += "; " + TextIn(TextLanguage::User, N_("no records"));
    return line;
}
