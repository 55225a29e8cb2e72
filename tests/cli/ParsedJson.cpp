/*
 * Passes the JSON and a small script to python3 as files, so only their paths appear on the shell
 * command line.
 */
#include "ParsedJson.h"

#include <chrono>
#include <fstream>

#include "support/OutOfProcess.h"
#include "support/TempDir.h"

std::string ParsedByPython(const std::string& json, const std::string& expression)
{
    const TempDir dir("tarvex-cli-json");
    // The unnamed stream is destroyed at the semicolon, which closes the file before python3 reads
    // it.
    std::ofstream(dir.Path() + "/out.json", std::ios::binary) << json;
    std::ofstream(dir.Path() + "/parse.py")
        << "import json, sys\nd = json.load(open(sys.argv[1], encoding='utf-8'))\nprint(ascii("
        << expression << "))\n";
    std::string output;
    const int status = RunShell("python3 " + dir.Path() + "/parse.py " + dir.Path() + "/out.json",
                                std::chrono::seconds(30), &output);
    return status == 0 ? output : "";
}
