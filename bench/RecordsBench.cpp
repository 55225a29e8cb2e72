// The record file's costs: one append (locked, written, flushed to disk) as a median,
// tarvex-cli records --summary over a generated file of 100,000 and of 1,000,000 records, in
// time and peak memory (which should not grow with the file), and beside it the reading of the
// 1,000,000 records by records, --csv, --summary, --yield and --failures against a Python script
// with its json module doing the summary (records_summary.py), medians of RUNS runs each.
//   records_bench TARVEX_CLI [APPENDS] [PYTHON_SCRIPT] [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchRecords.h"
#include "records/RecordFile.h"

namespace
{
using Clock = std::chrono::steady_clock;

double MedianAppendMicroseconds(const std::string& folder, int appends)
{
    const std::string path = folder + "/append/records.jsonl";
    std::vector<double> costs;
    for (int n = 0; n < appends; ++n)
    {
        const Record record = BenchRecord(1797382923456 + n, n);
        const auto start = Clock::now();
        const RecordWriteResult result = AppendRecord(path, record);
        const auto end = Clock::now();
        if (!result.ok)
        {
            std::fprintf(stderr, "append failed: %s\n", result.reason.c_str());
            std::exit(1);
        }
        costs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(costs.begin(), costs.end());
    return costs[costs.size() / 2];
}

// count records, about 400 a day, in time order.
void Generate(const std::string& path, int count)
{
    std::ofstream out(path, std::ios::binary);
    for (int n = 0; n < count; ++n)
        out << RecordJsonLine(BenchRecord(1797382923456 + std::int64_t(n) * 216000, n)) << '\n';
    if (!out.flush())
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

struct Run
{
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs argv with standard output to /dev/null, from fork to exit.
Run TimeRun(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage
    {
    };
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The median of runs of argv; the peak memory and status of the slowest.
Run MedianRun(const std::vector<std::string>& argv, int runs)
{
    std::vector<Run> all;
    all.reserve(static_cast<std::size_t>(runs));
    for (int n = 0; n < runs; ++n)
        all.push_back(TimeRun(argv));
    std::sort(all.begin(), all.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run median = all[all.size() / 2];
    median.peakKb = all.back().peakKb;
    for (const Run& run : all)
        median.status = std::max(median.status, run.status);
    return median;
}

// Each form of records beside the Python script's summary (and its yield and failures beside
// the script's own), one line each.
void SideBySide(const std::string& cli, const std::string& script, const std::string& path,
                int runs)
{
    const Run python = MedianRun({"python3", script, "summary", path}, runs);
    std::printf("python3 json summary: %6.2f s, peak RSS %6ld KB, status %d\n", python.seconds,
                python.peakKb, python.status);
    const struct
    {
        const char* form;
        const char* mode; // the script's same report, or none: beside its summary
    } forms[] = {{nullptr, nullptr},
                 {"--csv", nullptr},
                 {"--summary", "summary"},
                 {"--yield", "yield"},
                 {"--failures", "failures"}};
    for (const auto& form : forms)
    {
        std::vector<std::string> argv = {cli, "records", path};
        if (form.form)
            argv.insert(argv.begin() + 2, form.form);
        const Run ours = MedianRun(argv, runs);
        Run reference = python;
        if (form.mode && std::string(form.mode) != "summary")
            reference = MedianRun({"python3", script, form.mode, path}, runs);
        std::printf("side by side records %-10s: %6.2f s, peak RSS %6ld KB, status %d; python3 "
                    "json %s: %6.2f s; ratio %5.1f\n",
                    form.form ? form.form : "(json)", ours.seconds, ours.peakKb, ours.status,
                    form.mode ? form.mode : "summary", reference.seconds,
                    reference.seconds / ours.seconds);
    }
}

// Runs the program's summary of the file; its time and peak resident memory.
void TimeSummary(const std::string& cli, const std::string& path)
{
    const Run run = TimeRun({cli, "records", "--summary", path});
    const double seconds = run.seconds;
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    std::printf("records --summary, %8.1f MB file: %6.2f s, peak RSS %6ld KB, status %d\n",
                static_cast<double>(bytes) / 1e6, seconds, run.peakKb, run.status);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: records_bench TARVEX_CLI [APPENDS] [PYTHON_SCRIPT] [RUNS]\n");
        return 2;
    }
    const std::string cli = argv[1];
    const int appends = argc > 2 ? std::atoi(argv[2]) : 200;
    const std::string script = argc > 3 ? argv[3] : "";
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    std::string folder = "/tmp/records-bench-XXXXXX";
    if (!::mkdtemp(&folder[0]))
        return 1;

    std::printf("one append with fsync (median of %d): %.0f us\n", appends,
                MedianAppendMicroseconds(folder, appends));
    for (const int count : {100000, 1000000})
    {
        const std::string path = folder + "/" + std::to_string(count) + ".jsonl";
        Generate(path, count);
        std::printf("%7d records: ", count);
        TimeSummary(cli, path);
        if (count == 1000000 && !script.empty())
            SideBySide(cli, script, path, runs);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
