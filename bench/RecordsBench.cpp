// The record file's costs: one append (locked, written, flushed to disk) as a median, and
// tarvex-cli records --summary over a generated file of 100,000 and of 1,000,000 records, in
// time and peak memory (which should not grow with the file).
//   records_bench TARVEX_CLI [APPENDS]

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

// Runs the program's summary of the file; its time and peak resident memory.
void TimeSummary(const std::string& cli, const std::string& path)
{
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(cli.c_str(), cli.c_str(), "records", "--summary", path.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage
    {
    };
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    std::printf("records --summary, %8.1f MB file: %6.2f s, peak RSS %6ld KB, status %d\n",
                static_cast<double>(bytes) / 1e6, seconds, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: records_bench TARVEX_CLI [APPENDS]\n");
        return 2;
    }
    const std::string cli = argv[1];
    const int appends = argc > 2 ? std::atoi(argv[2]) : 200;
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
    }
    std::filesystem::remove_all(folder);
    return 0;
}
