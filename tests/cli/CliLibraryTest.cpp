// tarvex-cli's own parts in-process: the arguments, the choice of port, the JSON it writes, and
// --from-settings against a settings file the test writes. Nothing here opens a port.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include <wx/init.h>

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliResult.h"
#include "cli/CliRun.h"
#include "ports/PortChoice.h"
#include "cli/UnitLines.h"
#include "support/FreshConfigHome.h"
#include "FakePortTable.h"
#include "ParsedJson.h"
#include "support/OutOfProcess.h"
#include "support/TempDir.h"

namespace
{
using Args = std::vector<std::string>;

// Runs a table of argument lists through ParseArguments and checks acceptance, the command chosen
// and, for refusals, that some error text exists. The exact wording is left to
// EachUsageErrorSaysWhatIsWrong below.
TEST(CliArguments, AcceptWhatTheUsageShowsAndRefuseTheRest)
{
    struct Case
    {
        Args args;
        bool ok;
        // Compared only for accepted rows; in the refused rows Help is a placeholder.
        CliCommand command;
    };
    // A threshold of -1 is accepted here while a range of 8g is refused: the parser checks the
    // range word but leaves this threshold value alone. --from-settings stands in for a missing
    // --port, --range and --threshold, and may be mixed with them. --help wins even after an
    // unknown option, so the row with --bogus is accepted.
    const std::vector<Case> cases = {
        {{"list"}, true, CliCommand::List},
        {{"list", "--json"}, true, CliCommand::List},
        {{"program", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "250"},
         true,
         CliCommand::Program},
        {{"program", "--port=COM3", "--range=12g", "--threshold=-1"}, true, CliCommand::Program},
        {{"program", "--threshold", "-1", "--port", "x", "--range", "4g"},
         true,
         CliCommand::Program},
        {{"program", "--from-settings"}, true, CliCommand::Program},
        {{"program", "--from-settings", "--range", "12g"}, true, CliCommand::Program},
        {{"zero", "--port", "usb:A1/2", "--json"}, true, CliCommand::Zero},
        {{"zero", "--from-settings"}, true, CliCommand::Zero},
        {{"--help"}, true, CliCommand::Help},
        {{"zero", "--bogus", "--help"}, true, CliCommand::Help},
        {{"--version"}, true, CliCommand::Version},
        {{}, false, CliCommand::Help},
        {{"flash"}, false, CliCommand::Help},
        {{"list", "zero"}, false, CliCommand::Help},
        {{"list", "--port", "x"}, false, CliCommand::Help},
        {{"list", "--from-settings"}, false, CliCommand::Help},
        {{"program", "--port", "x", "--range", "4g"}, false, CliCommand::Help},
        {{"program", "--port", "x", "--threshold", "1"}, false, CliCommand::Help},
        {{"program", "--range", "4g", "--threshold", "1"}, false, CliCommand::Help},
        {{"program", "--port", "x", "--range", "8g", "--threshold", "1"}, false, CliCommand::Help},
        {{"program", "--port"}, false, CliCommand::Help},
        {{"zero"}, false, CliCommand::Help},
        {{"zero", "--port", "x", "--threshold", "5"}, false, CliCommand::Help},
        {{"zero", "--port", "x", "-v"}, false, CliCommand::Help},
    };
    for (const Case& c : cases)
    {
        // The joined arguments go into each failure message, since the rows have no names of their
        // own.
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        const ParsedArguments parsed = ParseArguments(c.args);
        EXPECT_EQ(c.ok, parsed.ok) << line << "-> " << parsed.error;
        // Guarded by both flags so that a row wrongly refused fails once, on ok, and not a second
        // time on a command that was never settled.
        if (c.ok && parsed.ok)
        {
            EXPECT_EQ(c.command, parsed.options.command) << line;
        }
        if (!c.ok)
        {
            EXPECT_FALSE(parsed.error.empty()) << line;
        }
    }
}

// What a person is told: the first thing wrong, in the words of the command it was given to.
TEST(CliArguments, EachUsageErrorSaysWhatIsWrong)
{
    // The texts are compared whole, so a reworded message must be changed here too. Where several
    // things are wrong, the row fixes which is named: {"--json"} has no command at all and gets
    // "no command given", while {"--json", "list"} is told about the order. An empty value also
    // depends on its form: "--to=" lacks a value, but "--to" followed by an empty argument lacks a
    // connection string.
    const std::vector<std::pair<Args, std::string>> cases = {
        {{}, "no command given"},
        {{"--json"}, "no command given"},
        {{"flash", "--json"}, "unknown command flash"},
        {{"--bogus", "list"}, "unknown option --bogus"},
        {{"--json", "list"}, "--json must come after the command"},
        {{"--port", "x", "zero"}, "--port must come after the command"},
        {{"list", "zero"}, "unexpected argument zero"},
        {{"zero", "--port", "x", "extra"}, "unexpected argument extra"},
        {{"zero", "--port", "x", "-v"}, "unknown option -v"},
        {{"zero", "--port", "x", "--json=yes"}, "unknown option --json=yes"},
        {{"zero", "--port", "x", "--"}, "unknown option --"},
        {{"records", "a", "++", "b"}, "unexpected argument ++"},
        {{"program", "--range", "4g", "--port"}, "option --port needs a value"},
        {{"zero", "--port=", "--json"}, "option --port needs a value"},
        {{"list", "--port", "x"}, "list takes no option but --json"},
        {{"list", "--wait"}, "list takes no option but --json"},
        {{"list", "--station", "x"}, "--station belongs to station"},
        {{"list", "--csv"},
         "--since, --until, --csv, --summary, --yield and --failures belong to records"},
        {{"zero", "--port", "x", "--threshold", "5"}, "zero takes no --range or --threshold"},
        {{"zero", "--port", "x", "--station", "s"}, "--station belongs to station"},
        {{"program", "--from-settings", "--until", "2026-01-01"},
         "--since, --until, --csv, --summary, --yield and --failures belong to records"},
        {{"station", "--from-settings", "--retry", "x"},
         "--retry takes a number of attempts from 0 to 99, not x"},
        {{"program", "--from-settings", "--retry", "100"},
         "--retry takes a number of attempts from 0 to 99, not 100"},
        {{"program", "--from-settings", "--repeat"}, "--repeat belongs to station"},
        {{"records", "--port", "x"},
         "records takes no option but --since, --until, --csv, --summary, --yield and --failures"},
        {{"records", "--station", "x"},
         "records takes no option but --since, --until, --csv, --summary, --yield and --failures"},
        {{"zero", "--port", "x", "--wait", "soon"}, "--wait takes a number of seconds, not soon"},
        {{"zero", "--port", "x", "--wait="}, "--wait takes a number of seconds, not "},
        {{"zero", "--port", "x", "--record", "", "--json"}, "--record needs a file name"},
        {{"zero", "--port", "x", "--no-record", "--record", "f"},
         "--record and --no-record exclude each other"},
        {{"program", "--port", "x", "--range", "8g", "--threshold", "1"},
         "--range must be 4g or 12g, not 8g"},
        {{"station", "--port", "x", "--range", "4g"}, "missing --threshold (or --from-settings)"},
        {{"zero", "--json"}, "missing --port (or --from-settings)"},
        {{"records", "push"}, "records push needs --to CONNECTION or --to-file FILE"},
        {{"records", "push", "--to", "DSN=a", "--to-file", "f"},
         "--to and --to-file exclude each other"},
        {{"records", "push", "--to="}, "option --to needs a value"},
        {{"records", "push", "--to", ""}, "--to needs a connection string"},
        {{"records", "push", "--to", "DSN=a", "--csv"},
         "records push takes no option but --to, --to-file and --watch"},
        {{"records", "--watch"}, "--to, --to-file and --watch belong to records push"},
        {{"push", "--to", "DSN=a"}, "unknown command push"},
    };
    for (const auto& [args, error] : cases)
    {
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        const ParsedArguments parsed = ParseArguments(args);
        EXPECT_FALSE(parsed.ok) << line;
        EXPECT_EQ(error, parsed.error) << line;
    }
}

// records push: its own command, whose files and options may come in any order; "records" alone
// still prints a file named push.
TEST(CliArguments, RecordsPushTakesTheDatabaseAndTheFiles)
{
    // File names stand on both sides of the options, and --watch is followed directly by another
    // option, so neither may swallow its neighbour. The connection string has its own = and ; and
    // must come through uncut.
    ParsedArguments parsed = ParseArguments(
        {"records", "push", "a.jsonl", "--watch", "--to", "DSN=line;Pwd=x", "b"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(CliCommand::Push, parsed.options.command);
    EXPECT_EQ("DSN=line;Pwd=x", parsed.options.to.value_or(""));
    EXPECT_TRUE(parsed.options.watch);
    // The files keep the order in which they were given, with the options between them taken out.
    EXPECT_EQ((Args{"a.jsonl", "b"}), parsed.options.recordFiles);
    parsed = ParseArguments({"records", "push", "--to-file", "/etc/tarvex/line-db"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ("/etc/tarvex/line-db", parsed.options.toFile.value_or(""));
    EXPECT_TRUE(parsed.options.recordFiles.empty());
    // Only the bare word push after records selects the other command; with a path in front the
    // same name is an ordinary file, so the command stays Records.
    parsed = ParseArguments({"records", "./push"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(CliCommand::Records, parsed.options.command);
}

// Any order after the command word gives the same options: a value that looks like an option
// ("-1") stays a value, and --wait takes a number after it only.
TEST(CliArguments, TheOptionsOfACommandComeInAnyOrderAfterItsWord)
{
    // The three forms of --wait: no number, the number as the next argument, and the number after
    // =. Each is tried in every order of the six groups.
    for (const Args& wait : {Args{"--wait"}, Args{"--wait", "2.5"}, Args{"--wait=2.5"}})
    {
        std::vector<Args> groups = {{"--port", "/dev/ttyUSB0"}, {"--range=12g"},
                                    {"--threshold", "-1"},      wait,
                                    {"--station", "line 2"},    {"--record", "a b.jsonl"}};
        // next_permutation goes through every order only when it starts from the sorted one; from
        // any other start it would stop early and the count of 720 below would fail.
        std::sort(groups.begin(), groups.end());
        int orders = 0;
        do
        {
            Args args = {"station"};
            for (const Args& group : groups)
                args.insert(args.end(), group.begin(), group.end());
            std::string line;
            for (const std::string& a : args)
                line += a + " ";
            const ParsedArguments parsed = ParseArguments(args);
            ASSERT_TRUE(parsed.ok) << line << "-> " << parsed.error;
            const CliOptions& options = parsed.options;
            EXPECT_EQ(CliCommand::Station, options.command) << line;
            EXPECT_EQ("/dev/ttyUSB0", options.port.value_or("")) << line;
            EXPECT_EQ("12g", options.range.value_or("")) << line;
            EXPECT_EQ("-1", options.threshold.value_or("")) << line;
            EXPECT_EQ("line 2", options.stationName.value_or("")) << line;
            EXPECT_EQ("a b.jsonl", options.recordFile.value_or("")) << line;
            EXPECT_TRUE(options.wait) << line;
            // A bare --wait leaves waitSeconds empty, which value_or turns into -1.0; the other
            // two forms must both give 2.5. In some orders the bare --wait stands last and in
            // others before another option, and neither may be read as its number.
            EXPECT_EQ(wait.size() == 1 && wait[0] == "--wait" ? -1.0 : 2.5,
                      options.waitSeconds.value_or(-1.0))
                << line;
            EXPECT_FALSE(options.json || options.fromSettings || options.noRecord) << line;
            ++orders;
        } while (std::next_permutation(groups.begin(), groups.end()));
        // Six different groups have 6! = 720 orders. This catches a loop that ended early, which
        // the checks inside it could not notice.
        EXPECT_EQ(720, orders);
    }
}

// Whichever of two values was meant, taking one would send or record what the user may not have
// meant: every option, a flag as a value, counts once.
TEST(CliArguments, AnOptionGivenTwiceIsAUsageErrorNamingIt)
{
    // The rows mix the spaced form with the = form, such as --retry 1 --retry=2, because both must
    // count as the same option. Repeats with equal meaning, such as --json --json, are refused as
    // well.
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"program", "--threshold", "250", "--threshold", "7", "--port", "x", "--range", "4g"},
         "--threshold"},
        // program and zero take several; a station keeps one port.
        {{"station", "--port", "COM5", "--repeat", "--repeat"}, "--repeat"},
        {{"station", "--port=COM5", "--retry", "1", "--retry=2"}, "--retry"},
        {{"program", "--from-settings", "--range", "4g", "--range=12g"}, "--range"},
        {{"zero", "--from-settings", "--from-settings"}, "--from-settings"},
        {{"zero", "--port", "x", "--json", "--json"}, "--json"},
        {{"zero", "--port", "x", "--wait", "--wait", "3"}, "--wait"},
        {{"zero", "--port", "x", "--record", "a", "--record", "b"}, "--record"},
        {{"zero", "--port", "x", "--no-record", "--no-record"}, "--no-record"},
        {{"station", "--from-settings", "--station", "a", "--station=b"}, "--station"},
        {{"records", "--csv", "a.jsonl", "--csv"}, "--csv"},
        {{"records", "--since", "2026-01-01", "--since=2026-02-01"}, "--since"},
    };
    for (const auto& [args, option] : cases)
    {
        // These go through RunCli and not ParseArguments, so the exit status and the printed text
        // are covered too. The root given does not exist, so a repeat that slipped through the
        // parser could not reach a listed port.
        std::ostringstream out, err;
        CliContext context{out, err, "/nonexistent"};
        EXPECT_EQ(2, RunCli(args, context).status) << option;
        // Standard output stays empty even in the row that has --json. Refused arguments print no
        // object, unlike the failures after parsing that
        // WithJsonEveryFailurePrintsExactlyOneObject covers.
        EXPECT_EQ("", out.str());
        // The search begins at the colon, which leaves the text before it free, and runs on into
        // the usage, which must follow the message on the next line.
        EXPECT_NE(std::string::npos,
                  err.str().find(": option " + option + " given more than once\nUsage: tarvex-cli"))
            << err.str();
    }
}

TEST(CliArguments, AUsageErrorPrintsTheUsageAndExitsTwo)
{
    std::ostringstream out, err;
    CliContext context{out, err, "/nonexistent"};
    // Both --range and --threshold are missing here, and the message has to name --range.
    EXPECT_EQ(2, RunCli({"program", "--port", "x"}, context).status);
    EXPECT_EQ("", out.str());
    EXPECT_NE(std::string::npos, err.str().find("missing --range")) << err.str();
    EXPECT_NE(std::string::npos, err.str().find("Usage: tarvex-cli")) << err.str();
}

TEST(CliArguments, HelpListsEveryExitStatus)
{
    // Some of the pieces span a line break with its indent, so they fix where the help text wraps
    // as well as its words. The signal numbers follow the shell's rule of 128 plus the signal: 129
    // for SIGHUP (1), 130 for SIGINT (2), 131 for SIGQUIT (3) and 143 for SIGTERM (15).
    const std::string help = HelpText();
    for (const char* line :
         {"  0    done", "  1    the port was opened and a write failed", "  2    usage error",
          "a usb:SERIAL\n       that fits several ports", "  3    no such port",
          "  4    permission", "  5    the port is held", "  6    any other failure",
          "  7    the result could not be written to standard output",
          "  8    a record that was asked for could not be written",
          "  9    records push: the database could not be reached", "  129  ended by a hang-up",
          "or the console window was closed (Windows)", "130 by\n       Ctrl-C", "131 by SIGQUIT",
          "143 by SIGTERM"})
        EXPECT_NE(std::string::npos, help.find(line)) << line;
}

TEST(CliPortChoice, FindsThePortANameALinkOrAUsbSerialNumberMeans)
{
    TempDir dir("tarvex-cli-links");
    // The link's target must exist for it to be resolved, and /dev/null is a node that is there
    // without any hardware. The list below holds /dev/null as a port, so following the link has an
    // entry to arrive at.
    const std::string link = dir.Path() + "/usb-FTDI_FT232R_A1-if00-port0";
    ASSERT_EQ(0, ::symlink("/dev/null", link.c_str()));
    const std::string dangling = dir.Path() + "/gone";
    ASSERT_EQ(0, ::symlink("/dev/tarvex-no-such-node", dangling.c_str()));

    // The cases refer to these entries by index, so a new port belongs at the end. The first two
    // names differ only in case, which gives a lookup that ignores case two candidates.
    PortList ports = {{"/dev/ttyUSB0", "ftdi_sio"}, {"/dev/ttyusb0", "ftdi_sio"},
                      {"/dev/ttyUSB1", "ftdi_sio"}, {"/dev/ttyUSB2", "ftdi_sio"},
                      {"/dev/null", "serial8250"},  {"/dev/ttyACM0", "cdc_acm"},
                      {"/dev/ttyACM1", "cdc_acm"}};
    // This port has no adapterPort set, yet usb:A1/1 must find it just as usb:A1 does: a lone port
    // answers to number 1.
    ports[0].details.serial = "A1";
    // Two ports of one adapter: the serial number alone fits both, and the number after the slash
    // tells them apart.
    ports[2].details.serial = "FT4X";
    ports[2].details.adapterPort = 1;
    ports[3].details.serial = "FT4X";
    ports[3].details.adapterPort = 2;
    // Two ports with the same serial number and no port number to separate them, so usb:TWIN has
    // to be ambiguous.
    ports[5].details.serial = "TWIN";
    ports[6].details.serial = "TWIN";
    ports[0].details.location = "1-1.3";
    ports[2].details.location = "1-4";
    ports[3].details.location = "1-4";
    // Windows' location path, held with / for its #.
    ports[4].details.location = "PCIROOT(0)/PCI(1400)/USBROOT(0)/USB(3)";
    ports[5].details.location = "1-5";
    ports[6].details.location = "1-5";
    // As the port's details hold it: the whole path of the link.
    ports[1].details.byId = "/dev/serial/by-id/usb-Other_B2-if00";

    struct Case
    {
        // The text as it would be given to --port.
        std::string given;
        bool found;
        std::size_t index;
        // Set when the text fits several ports or is incomplete, as opposed to naming a port that
        // is not there. The two lead to different exit statuses: "usb:" ends a run with 2 in the
        // settings tests below, an absent port with 3.
        bool ambiguous;
    };
    // Serial numbers are compared with their case, so usb:a1 finds nothing, while device names and
    // location paths ignore it. A location must match in full: neither 1-1, a shorter start of
    // 1-1.3, nor a path with one more USB(1) at its end finds a port. For FT4X, number 3 is simply
    // not found, but 0 and x are no port numbers, so the choice stays ambiguous. In the long
    // location path the slashes belong to the path and do not introduce a port number.
    const std::vector<Case> cases = {
        {"/dev/ttyUSB0", true, 0, false},
        {"/DEV/TTYUSB0", true, 0, false}, // case ignored, the first match
        {"/dev/ttyUSB1", true, 2, false},
        {"/dev/ttyUSB7", false, 0, false},
        {"ttyUSB0", false, 0, false},
        {"", false, 0, false},
        {link, true, 4, false},
        {dangling, false, 0, false},
        {"/dev/serial/by-id/usb-Other_B2-if00", true, 1, false},
        {"usb:A1", true, 0, false},
        {"usb:A1/1", true, 0, false},
        {"usb:a1", false, 0, false},
        {"usb:NONE", false, 0, false},
        {"usb:FT4X", false, 0, true},
        {"usb:FT4X/2", true, 3, false},
        {"usb:FT4X/1", true, 2, false},
        {"usb:FT4X/3", false, 0, false},
        {"usb:FT4X/0", false, 0, true},
        {"usb:FT4X/x", false, 0, true},
        {"usb:TWIN", false, 0, true},
        {"usb:", false, 0, true},
        {"usb-path:1-1.3", true, 0, false},
        {"usb-path:1-1.3/1", true, 0, false},
        {"usb-path:1-1.3/2", false, 0, false},
        {"usb-path:1-1", false, 0, false}, // the hub's place holds no port of its own
        {"usb-path:1-1.", false, 0, false},
        {"usb-path:1-4", false, 0, true},
        {"usb-path:1-4/2", true, 3, false},
        {"usb-path:1-4/0", false, 0, true},
        {"usb-path:1-4/", false, 0, true},
        {"usb-path:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)", true, 4, false},
        {"usb-path:pciroot(0)/pci(1400)/usbroot(0)/usb(3)", true, 4, false},
        {"usb-path:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(1)", false, 0, false},
        {"usb-path:1-5", false, 0, true},
        {"usb-path:", false, 0, true},
        {"usb-path:/1", false, 0, true},
    };
    for (const Case& c : cases)
    {
        const PortChoice choice = ChoosePort(c.given, ports);
        EXPECT_EQ(c.found, choice.found) << c.given << ": " << choice.reason;
        // The index means something only when a port was found, so it is left alone otherwise.
        if (c.found && choice.found)
        {
            EXPECT_EQ(c.index, choice.index) << c.given;
        }
        EXPECT_EQ(c.ambiguous, choice.ambiguous) << c.given << ": " << choice.reason;
        // Whatever the cause of a refusal, there must be a text to show the user.
        if (!c.found)
        {
            EXPECT_FALSE(choice.reason.empty()) << c.given;
        }
    }
}

// The port table and stable links as the system lays them out, described as tarvex-cli describes
// them: what the list prints is what --port finds.
TEST(CliPortChoice, FindsByWhatTheSystemDescribesAndListPrints)
{
    // The fixtures are built in the order the code needs them: a device with its attributes, then
    // its interfaces with their ports, then the link. Listing and describing both read from this
    // table's root, so the machine's own ports play no part.
    FakePortTable table;
    const TempDir byId("tarvex-cli-by-id");
    // Writes the attributes of one USB device. Their values end in a newline, as the kernel's do,
    // and the list expected below shows the serial numbers without it.
    const auto usbDevice = [&table](const std::string& device, const std::string& serial)
    {
        table.SetDeviceAttribute("usb1/" + device, "idVendor", "0403\n");
        table.SetDeviceAttribute("usb1/" + device, "idProduct", "6010\n");
        table.SetDeviceAttribute("usb1/" + device, "serial", serial + "\n");
    };
    // Puts a port under one interface of a device, so number 1 on 1-2 gives usb1/1-2/1-2:1.1. The
    // interface number is written with two digits by putting a 0 in front, which holds for numbers
    // 0 to 9.
    const auto usbPort = [&table](const std::string& name, const std::string& device, int number)
    {
        const std::string interface = "usb1/" + device + "/" + device + ":1." +
                                      std::to_string(number);
        table.AddPort(name, "ftdi_sio", interface + "/" + name);
        table.SetDeviceAttribute(interface, "bInterfaceNumber",
                                 "0" + std::to_string(number) + "\n");
    };
    usbDevice("1-1", "A1");
    usbPort("ttyUSB0", "1-1", 0);
    usbDevice("1-2", "FT2X");
    // Named against the interfaces, so that the numbers cannot come from the names.
    usbPort("ttyUSB1", "1-2", 1);
    // The number printed is the interface number plus one: ttyUSB2 on interface 0 becomes port 1,
    // and ttyUSB1 on interface 1 becomes port 2.
    usbPort("ttyUSB2", "1-2", 0);
    // A port that is not on USB, to show that serial number, port number and location then come
    // out as null.
    table.AddPort("ttyS0", "serial8250");
    const std::string link = byId.Path() + "/usb-FTDI_Single_A1-if00-port0";
    // A relative target, as the links in /dev/serial/by-id have, where ../../ leads to /dev.
    ASSERT_EQ(0, ::symlink("../../ttyUSB0", link.c_str()));

    PortList ports;
    // Listing comes first, because DescribePorts adds details to the entries already in ports.
    ListSerialPorts(ports, table.Root());
    DescribePorts(ports, table.Root(), byId.Path());
    // Sorted in Python so that the order of listing does not matter. The names differ, so the sort
    // never has to compare a None with a text, which Python refuses. ttyUSB0 is the only port of
    // its device and has no port number, although it sits on interface 0.
    EXPECT_EQ("[('/dev/ttyS0', None, None, None), ('/dev/ttyUSB0', 'A1', None, '1-1'), "
              "('/dev/ttyUSB1', 'FT2X', 2, '1-2'), ('/dev/ttyUSB2', 'FT2X', 1, '1-2')]\n",
              ParsedByPython(PortListJson(ports), "sorted((p['name'], p['serial'], "
                                                  "p['port_number'], p['location']) for p in d)"));

    // The same values that the list above printed, given back as a user would type them.
    // usb:FT2X/1 must lead to ttyUSB2 and not to the lower name ttyUSB1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {link, "/dev/ttyUSB0"},
        {"usb:A1", "/dev/ttyUSB0"},
        {"usb:FT2X/1", "/dev/ttyUSB2"},
        {"usb:FT2X/2", "/dev/ttyUSB1"},
        {"usb-path:1-1", "/dev/ttyUSB0"},
        {"usb-path:1-2/1", "/dev/ttyUSB2"},
        {"usb-path:1-2/2", "/dev/ttyUSB1"},
    };
    for (const auto& [given, expected] : cases)
    {
        const PortChoice choice = ChoosePort(given, ports);
        // Fatal, because the index used on the next line is meaningless when nothing was found.
        ASSERT_TRUE(choice.found) << given << ": " << choice.reason;
        // Compared by name, since the position in the list is not fixed here.
        EXPECT_EQ(expected, ports[choice.index].name) << given;
    }
}

TEST(CliJson, EveryTextBecomesValidJsonAndInvalidBytesAreReplaced)
{
    struct Case
    {
        std::string text;
        std::string parsed; // python's ascii() of what comes back
    };
    // Each byte that is not part of valid UTF-8 becomes one U+FFFD: the cut euro sign, two bytes
    // of three, gives two, and the encoded surrogate gives three. Valid text of up to four bytes
    // per character must survive unchanged. The NUL is added as a string of length one because a
    // literal would end at it.
    const std::vector<Case> cases = {
        {"FT232R USB UART", "'FT232R USB UART'\n"},
        {"quote \" back\\slash", "'quote \" back\\\\slash'\n"},
        {"tab\tline\nnul" + std::string(1, '\0') + "del\x7f", "'tab\\tline\\nnul\\x00del\\x7f'\n"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c", "'caf\\xe9 \\u20ac \\U0001f50c'\n"},
        {"bad \xff end", "'bad \\ufffd end'\n"},
        {"cut \xe2\x82", "'cut \\ufffd\\ufffd'\n"},
        {"overlong \xc0\xaf", "'overlong \\ufffd\\ufffd'\n"},
        {"surrogate \xed\xa0\x80", "'surrogate \\ufffd\\ufffd\\ufffd'\n"},
    };
    // The text goes through Python's JSON reader, so what is tested is validity and meaning and
    // not the way JsonString chose to escape.
    for (const Case& c : cases)
        EXPECT_EQ(c.parsed, ParsedByPython(JsonString(c.text), "d")) << JsonString(c.text);

    // The second port keeps its details empty, and the first has a vid but no pid, so missing
    // values are tested both for a whole port and for a single field.
    PortList ports = {{"/dev/ttyUSB0", "ftdi_sio"}, {"/dev/ttyS0", "serial8250"}};
    ports[0].details.adapterPort = 2;
    ports[0].details.description = "FT232R USB UART";
    ports[0].details.vid = "0403";
    // An invalid byte inside a field of the list, to show that the replacement tested above also
    // applies there.
    ports[0].details.byId = "usb-FTDI_\xff";
    ports[0].details.location = "1-1.3";
    const std::string list = PortListJson(ports);
    EXPECT_EQ("[('/dev/ttyUSB0', 'FT232R USB UART', '0403', None, 'usb-FTDI_\\ufffd'), "
              "('/dev/ttyS0', None, None, None, None)]\n",
              ParsedByPython(list, "[(p['name'], p['description'], p['vid'], p['pid'], "
                                   "p['by_id']) for p in d]"));
    EXPECT_EQ("[2, None]\n", ParsedByPython(list, "[p['port_number'] for p in d]"));
    EXPECT_EQ("['1-1.3', None]\n", ParsedByPython(list, "[p['location'] for p in d]"));
    // Python keeps an object's keys in the order read, so this fixes the order as well as the
    // names of the fields.
    EXPECT_EQ("['name', 'description', 'manufacturer', 'vid', 'pid', 'serial', 'port_number', "
              "'driver', 'by_id', 'location']\n",
              ParsedByPython(list, "list(d[0])"));
    // With no ports the output is an empty array, so a reader can loop over it without a special
    // case.
    EXPECT_EQ("[]\n", ParsedByPython(PortListJson({}), "d"));

    // A write that stopped after two of five bytes: bytes holds the whole command and sent tells
    // how far it got. The quotes in the error must arrive in the parsed text as they were.
    OperationResult result;
    result.outcome = Outcome::Partial;
    result.port = "/dev/ttyUSB0";
    result.bytes = {0x40, 0xF2, 0x00, 0xFA, 0x01};
    result.sent = 2;
    result.error = "the \"device\" went";
    result.exitCode = 1;
    EXPECT_EQ("('partial', '/dev/ttyUSB0', '40 F2 00 FA 01', 2, 'the \"device\" went', 1)\n",
              ParsedByPython(OperationJson(result), "(d['outcome'], d['port'], d['bytes'], "
                                                    "d['sent'], d['error'], d['exit_code'])"));
}

// A scanner ends its line with CR, LF or CR LF: each is one line end, and an empty line stays one.
TEST(CliUnitLines, CrLfAndCrLfEachEndOneLine)
{
    // U4 is followed by CR CR LF: the first CR ends U4, and the CR LF after it ends an empty line.
    // U5 has no line end and still counts as a line when the input stops.
    std::istringstream in("U1\rU2\r\nU3\n\nU4\r\r\nU5");
    UnitLines units(in);
    InterruptWatch interrupts;
    std::vector<std::string> lines;
    std::string line;
    // Take reports the end of the input through its result and not through the text, which is what
    // lets an empty line pass without ending the loop.
    while (units.Take(line, interrupts) == UnitLines::Next::Line)
        lines.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"U1", "U2", "U3", "", "U4", "", "U5"}), lines);
}

TEST(CliExitStatus, EachPortFailureHasItsOwn)
{
    // Status 2 has no row because it stands for a usage error, which is no failure of a port.
    const std::pair<PortFailureKind, int> cases[] = {
        {PortFailureKind::None, 0}, {PortFailureKind::WriteFailed, 1},
        {PortFailureKind::Gone, 3}, {PortFailureKind::PermissionDenied, 4},
        {PortFailureKind::Busy, 5}, {PortFailureKind::OtherOpen, 6},
    };
    for (const auto& [kind, status] : cases)
        EXPECT_EQ(status, ExitStatusFor(kind)) << static_cast<int>(kind);
}

// --from-settings against a store the test writes, with no port table: the chosen port is then
// never found (exit 3), which shows what was read without opening anything.
class CliFromSettings : public testing::Test
{
protected:
    void SetUp() override
    {
        m_home = UseFreshConfigHome();
        // A fatal failure in SetUp keeps the test body from running. With an empty home,
        // SettingsPath would point into the root directory.
        ASSERT_FALSE(m_home.empty());
    }
    void TearDown() override { RemoveFreshConfigHomes(); }

    // Replaces the whole settings file. The stream is a temporary, closed at the end of the
    // statement, so the text is on disk before a following Run reads it; binary mode keeps the
    // bytes exactly as given.
    void Store(const std::string& contents)
    {
        std::ofstream(SettingsPath(), std::ios::binary) << contents;
    }
    std::string SettingsPath() const { return m_home + "/Tarvex Controls.conf"; }

    // Runs one command in this process and returns its exit status. Both streams are emptied
    // first, so they hold the output of this run alone.
    int Run(const Args& args)
    {
        m_out.str("");
        m_err.str("");
        CliContext context{m_out, m_err, m_home + "/no-table"};
        return RunCli(args, context).status;
    }

    // As main sets it up for the whole run: the store's paths come from the toolkit's base.
    const wxInitializer m_toolkit;
    std::string m_home;
    // The next Run clears these, so text that is to be compared across two runs has to be copied
    // out first.
    std::ostringstream m_out, m_err;
};

TEST_F(CliFromSettings, TakesTheStoredValuesVerbatimAndOptionsWin)
{
    // "Sensitivity" 7 is no range the window knows: it sends 4g, and so does tarvex-cli.
    const std::string stored = "[5871]\nComport=/dev/ttyTARVEX\nSensitivity=7\nThreshold= 0250\n";
    Store(stored);
    struct stat before
    {
    };
    ASSERT_EQ(0, ::stat(SettingsPath().c_str(), &before));

    EXPECT_EQ(3, Run({"program", "--from-settings", "--json"}));
    // The object gives the bytes although the port was never found, which lets the test see the
    // command without a device. After 40 F2 come the threshold, high byte first, and the range, 00
    // for 4g.
    EXPECT_NE(std::string::npos,
              m_out.str().find("\"port\": \"/dev/ttyTARVEX\", \"bytes\": \"40 F2 00 FA 00\""))
        << m_out.str();
    // The three options each replace a stored value: 600 is 0x0258, so the bytes are 02 58, and
    // 12g makes the last one 01.
    EXPECT_EQ(3, Run({"program", "--from-settings", "--json", "--range", "12g", "--threshold",
                      "600", "--port", "/dev/ttyOTHER"}));
    EXPECT_NE(std::string::npos,
              m_out.str().find("\"port\": \"/dev/ttyOTHER\", \"bytes\": \"40 F2 02 58 01\""))
        << m_out.str();

    // A stored Sensitivity of 1 stands for 12g, so the last byte becomes 01 with no --range given.
    Store("[5871]\nComport=/dev/ttyTARVEX\nSensitivity=1\nThreshold=250\n");
    EXPECT_EQ(3, Run({"program", "--from-settings", "--json"}));
    EXPECT_NE(std::string::npos, m_out.str().find("\"bytes\": \"40 F2 00 FA 01\"")) << m_out.str();
    EXPECT_EQ(3, Run({"zero", "--from-settings", "--json"}));
    EXPECT_NE(std::string::npos, m_out.str().find("\"bytes\": \"40 A7\"")) << m_out.str();

    // Read only: the file is as the test wrote it, and nothing was added beside it.
    Store(stored);
    // Taken again after the last Store, since that write itself changes the time that is compared
    // below.
    ASSERT_EQ(0, ::stat(SettingsPath().c_str(), &before));
    Run({"program", "--from-settings"});
    std::ifstream in(SettingsPath(), std::ios::binary);
    std::ostringstream after;
    after << in.rdbuf();
    // Compared byte for byte, so even a harmless tidying of the space before 0250 would show.
    EXPECT_EQ(stored, after.str());
    struct stat now
    {
    };
    ASSERT_EQ(0, ::stat(SettingsPath().c_str(), &now));
    // The times are compared too because a rewrite with the same contents would pass the check
    // above. The nanoseconds catch one made within the same second.
    EXPECT_EQ(before.st_mtim.tv_sec, now.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, now.st_mtim.tv_nsec);
    std::string listing;
    // The -A option lists hidden names as well, so a lock file or temporary file left in the
    // directory would appear.
    RunShell("ls -A '" + m_home + "'", std::chrono::seconds(10), &listing);
    EXPECT_EQ("Tarvex Controls.conf\n", listing);
}

TEST_F(CliFromSettings, WithJsonEveryFailurePrintsExactlyOneObject)
{
    struct Case
    {
        std::string stored;
        Args args;
        int status;
        // This is placed inside a Python text in single quotes, so it must hold no single quote
        // and no backslash.
        std::string named; // what the object's error names
    };
    // With an empty file both values are missing, and Comport is the one named. The zero row has
    // no threshold and still gets as far as looking for the port, hence 3. The last row fails on
    // its port text and not on the settings, and must print an object all the same.
    const std::vector<Case> cases = {
        {"", {"program", "--from-settings", "--json"}, 2, "\"Comport\""},
        {"", {"zero", "--from-settings", "--json"}, 2, "\"Comport\""},
        {"[5871]\nComport=/dev/x\n", {"program", "--from-settings", "--json"}, 2, "\"Threshold\""},
        {"[5871]\nComport=/dev/x\nThreshold=2.5\n",
         {"program", "--from-settings", "--json"},
         2,
         "Invalid Trigger Value."},
        {"[5871]\nComport=/dev/x\n", {"zero", "--from-settings", "--json"}, 3, "/dev/x"},
        {"", {"zero", "--port", "usb:", "--json"}, 2, "usb:"},
    };
    for (const Case& c : cases)
    {
        Store(c.stored);
        EXPECT_EQ(c.status, Run(c.args)) << c.args[0] << " " << c.stored;
        // python's json.load refuses two objects, or none.
        EXPECT_EQ("('failed', " + std::to_string(c.status) + ", True)\n",
                  ParsedByPython(m_out.str(),
                                 "(d['outcome'], d['exit_code'], '" + c.named + "' in d['error'])"))
            << c.args[0] << " " << c.stored << "\n"
            << m_out.str() << m_err.str();
    }
    // The words on standard error are those of a run without --json.
    Store("");
    Run({"program", "--from-settings", "--json"});
    // Copied because the next Run empties m_err.
    const std::string withJson = m_err.str();
    EXPECT_EQ(2, Run({"program", "--from-settings"}));
    EXPECT_EQ(withJson, m_err.str());
    // Without --json a failure leaves standard output empty and speaks on standard error alone.
    EXPECT_EQ("", m_out.str());
}

TEST_F(CliFromSettings, AMissingOrEmptyNeededValueIsAUsageErrorNamingIt)
{
    struct Case
    {
        std::string stored;
        Args args;
        int status;
        std::string said;
    };
    // An empty value counts as a missing one and is named the same way. 70000 is a whole number
    // but exceeds 65535, the most that the two threshold bytes can hold, so it gets the same
    // message as 2.5. In the last row the port comes from the command line, so the missing Comport
    // does not matter and the run goes on to status 3.
    const std::vector<Case> cases = {
        {"", {"program", "--from-settings"}, 2, "\"Comport\""},
        {"[5871]\nComport=\nThreshold=250\n", {"program", "--from-settings"}, 2, "\"Comport\""},
        {"[5871]\nComport=/dev/x\n", {"program", "--from-settings"}, 2, "\"Threshold\""},
        {"[5871]\nComport=/dev/x\nThreshold=\n",
         {"program", "--from-settings"},
         2,
         "\"Threshold\""},
        {"[5871]\nComport=/dev/x\nThreshold=2.5\n",
         {"program", "--from-settings"},
         2,
         "Invalid Trigger Value."},
        {"[5871]\nComport=/dev/x\nThreshold=70000\n",
         {"program", "--from-settings"},
         2,
         "Invalid Trigger Value."},
        // Only what the command needs: zero never looks at the threshold.
        {"[5871]\nComport=/dev/x\n", {"zero", "--from-settings"}, 3, "/dev/x"},
        {"[5871]\nThreshold=250\n",
         {"program", "--from-settings", "--port", "/dev/y"},
         3,
         "/dev/y"},
    };
    for (const Case& c : cases)
    {
        Store(c.stored);
        EXPECT_EQ(c.status, Run(c.args)) << c.stored << m_err.str();
        // The message must name the key or port concerned; the rest of its wording is left free.
        EXPECT_NE(std::string::npos, m_err.str().find(c.said)) << c.stored << m_err.str();
    }
}
} // namespace
