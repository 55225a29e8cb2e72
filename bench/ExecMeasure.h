#pragma once

// What the tarvex-cli benches share: a run through bench_exec_time (possibly inside
// run-with-fake-ports.sh's namespace) and the line it prints, execv's arguments, and the median.

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/OutOfProcess.h"

// What bench_exec_time printed for one run.
struct ExecSample
{
    double ms = 0;
    long kib = 0;
    int status = -1;
    double cpuMs = 0; // user and system time of the program, all its threads
};

// The argument vector that execv takes, pointing into argv, which must outlive it.
inline std::vector<char*> ExecArguments(std::vector<std::string>& argv)
{
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    // execv takes char*, which only a non-const string's data() gives.
    // cppcheck-suppress constVariableReference
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    return raw;
}

// Runs argv, whose last step is bench_exec_time, and reads the one line it printed.
inline bool RunMeasured(std::vector<std::string> argv, ExecSample& sample)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    std::vector<char*> raw = ExecArguments(argv);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(out[1]);
    const std::optional<int> status = WaitForExit(pid, std::chrono::seconds(60));
    const std::string text = ReadToEnd(out[0]);
    ::close(out[0]);
    std::istringstream line(text);
    return status && (line >> sample.ms >> sample.kib >> sample.status >> sample.cpuMs);
}

template <typename T> T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
