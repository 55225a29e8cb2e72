// The usage that a usage error prints and the whole --help, in the user's language.

#include "cli/CliOptions.h"

#include "common/Texts.h"

namespace
{
const char* const kUsage = N_(
    // TRANSLATORS: keep the command and option names and the placeholders in capitals as they
    // are; only "Usage:" and the words in parentheses are prose.
    "Usage: tarvex-cli list [--json]\n"
    "       tarvex-cli program ((--port PORT... | --fixture FILE) --range 4g|12g\n"
    "                          --threshold N | --from-settings) [--json]\n"
    "       tarvex-cli zero (--port PORT... | --fixture FILE | --from-settings) [--json]\n"
    "       tarvex-cli station ((--port PORT... | --fixture FILE) --range 4g|12g\n"
    "                          --threshold N | --from-settings) [--station NAME]\n"
    "                          [--repeat] [--json]\n"
    "       (program, zero and station also take [--wait [SECONDS]] [--retry N]\n"
    "        [--record FILE | --no-record])\n"
    "       tarvex-cli fixture FILE [--json]\n"
    "       tarvex-cli records [FILE...] [--since DATE] [--until DATE] [--csv | --summary]\n"
    "       tarvex-cli records push (--to CONNECTION | --to-file FILE) [--watch] [FILE...]\n"
    "       tarvex-cli --help | --version\n");

// --help after the usage, a section at a time so that a change to one leaves the others
// translated.
const char* const kHelpSections[] = {
    N_("\n"
       "Programs a Tarvex 5871 accelerometer on a serial port, as the window program does.\n"),
    // TRANSLATORS: lines of at most 79 characters; the names in the first column, the options,
    // --json, the paths and the variables stay as they are.
    N_("\n"
       "Commands:\n"
       "  list          the serial ports, one a line, as the window's port selector lists them\n"
       "  program       send the program command: the range and the trigger threshold\n"
       "  zero          send the zero command\n"
       "  station       program one sensor after another on one port: each line of standard\n"
       "                input is a unit's identifier (scanned or typed; an empty line is a unit\n"
       "                without one), each unit gets a line on standard output, and the end of\n"
       "                input (Ctrl-D) a summary as the last line; over a fixture, a batch at\n"
       "                a time (see A station over a fixture)\n"
       "  fixture       check a fixture FILE: each socket, one a line, with its binding and\n"
       "                the port it reaches now (and its description), or why not\n"
       "  records       print the record of every operation as JSON lines (or --csv, --summary)\n"
       "                from FILE (several are merged by time) or the programs' own record file:\n"
       "                $XDG_STATE_HOME/tarvex-programmer/records.jsonl (by default under\n"
       "                ~/.local/state); on Windows "
       "%LOCALAPPDATA%\\tarvex-programmer\\records.jsonl\n"),
    // TRANSLATORS: lines of at most 79 characters; the command, the options, the table's name,
    // Pwd=, DSN=NAME and the placeholders in capitals stay as they are; the quoted output as
    // its own translation reads.
    N_("\n"
       "The line's database:\n"
       "  records push sends the records of FILE (or the programs' own record file) through\n"
       "  ODBC to the table tarvex_records, made when missing: a column per record key, id\n"
       "  the primary key. A record already there is not sent again, so a push may be\n"
       "  repeated, interrupted or run from several stations at once. It prints \"pushed N,\n"
       "  already there M\". CONNECTION is an ODBC connection string or DSN=NAME; it is\n"
       "  never printed (a password in a message shows as ***).\n"
       "  --to CONNECTION   the connection string; other users see it in the process list\n"
       "  --to-file FILE    read it from FILE instead (its one line; # starts a comment), so\n"
       "                    that the password stays in a file only its owner reads\n"
       "  --watch           keep running: each record appended is sent within 2 s; while the\n"
       "                    database is away it is tried again, at least every 10 s. SIGTERM\n"
       "                    or Ctrl-C ends it, after the rows in flight, with status 0\n"),
    // TRANSLATORS: lines of at most 79 characters; the options and their placeholders in
    // capitals stay as they are.
    N_("\n"
       "Options:\n"
       "  --port PORT       a listed port name (case ignored), a /dev/serial/by-id/ link to one,\n"
       "                    usb:SERIAL (the adapter's USB serial number), usb:SERIAL/N (its\n"
       "                    port N), usb-path:LOCATION (where the adapter is plugged in, as\n"
       "                    list --json prints it) or usb-path:LOCATION/N\n"
       "  --range R         4g or 12g\n"
       "  --threshold N     the trigger threshold, 0 to 65535\n"
       "  --from-settings   take the port, range and threshold that the window stored; an option\n"
       "                    given here wins. Settings are only read, never written\n"
       "  --json            print the result as JSON\n"
       "  --wait [SECONDS]  wait until the port is listed and no other program holds it, at most\n"
       "                    SECONDS (no limit without a number); a refusal lasting 5 s ends it\n"
       "  --record FILE     append the record of the operation to FILE instead of the programs'\n"
       "                    own record file; failing to write it is exit 8\n"
       "  --no-record       keep no record\n"
       "  --station NAME    station: the name each record carries\n"
       "  --retry N         try a port again, up to N more times, when it was opened and its\n"
       "                    write failed, once the other ports have ended their attempt; each\n"
       "                    attempt is a record, a line ends with \"(attempt N)\" after a retry\n"
       "  --repeat          station: take again an identifier already done in this run\n"
       "  --csv             records: CSV with a header row; a field that a spreadsheet would\n"
       "                    run as a formula starts with '\n"
       "  --summary         records: one line per UTC day, \"DATE done N partial N failed N\"\n"
       "  --since DATE      records: from the UTC day DATE (YYYY-MM-DD) on\n"
       "  --until DATE      records: before the UTC day DATE\n"
       "  --help            print this help\n"
       "  --version         print the version\n"),
    // TRANSLATORS: lines of at most 79 characters; the options, the keywords done, partial
    // and failed, and the example stay as they are.
    N_("\n"
       "Several ports:\n"
       "  program and zero take --port more than once: every port is opened, settled and\n"
       "  written at the same time, each as one port alone. Standard output gets one line\n"
       "  per port in the order given, \"PORT: done: ...\", \"PORT: partial: ...\" or\n"
       "  \"PORT: failed: ...\"; --json an array of the ports' objects. A port that fails is\n"
       "  told for itself and the others go on; the exit status is that of the first port\n"
       "  that did not take every byte. Two names for one port are a usage error.\n"
       "  --fixture FILE stands for the ports: one socket a line, \"NAME = PORT\" (PORT as\n"
       "  --port takes it; # starts a comment); the lines then name the sockets. A\n"
       "  socket whose binding fits several ports is not programmed (exit 3 for it).\n"),
    // TRANSLATORS: lines of at most 79 characters; the options, the keywords done, partial,
    // failed, refused, batch and summary, the JSON keys and "UTC" stay as they are.
    N_("\n"
       "A station over a fixture:\n"
       "  station --fixture FILE, or --port more than once (the sockets then named 1, 2,\n"
       "  ...): each line of standard input is the identifier of the unit in the next free\n"
       "  socket; when every socket has one, the batch starts, every socket at once. An\n"
       "  empty line starts it with the sockets filled so far, or with none filled, every\n"
       "  socket without identifiers; so does the end of input, before the summary. Each\n"
       "  socket gets \"SOCKET: UNIT: done: ...\" (or partial, failed) as it ends, each\n"
       "  batch \"batch N: done N, partial N, failed N\". A socket missing or held when the\n"
       "  batch starts is not programmed and its unit recorded as failed (--wait SECONDS\n"
       "  waits for it first); the others go on. An identifier done in this run is refused,\n"
       "  \"UNIT: refused: done at HH:MM:SS UTC (SOCKET, batch N)\", unless --repeat, and so\n"
       "  is one already waiting in a socket; on a terminal, what is typed while a batch\n"
       "  runs is refused. --json prints an object a unit (with unit, socket, batch and\n"
       "  attempt), then {\"summary\": true, ...}; refusals then go to standard error.\n"),
    // TRANSLATORS: lines of at most 79 characters; the numbers, signal names and command names
    // stay as they are.
    N_("\n"
       "Exit status:\n"
       "  0    done: the port accepted every byte\n"
       "  1    the port was opened and a write failed; the sensor may be partly programmed.\n"
       "       station: a unit was not done\n"
       "       records: a file could not be read, or a line was no record (named on standard\n"
       "       error and skipped; the rest is printed)\n"
       "  2    usage error or invalid input (such as an invalid threshold), or a usb:SERIAL\n"
       "       that fits several ports\n"
       "  3    no such port, or the port was gone when it was opened. fixture: a socket\n"
       "       reaches no port, several, or one that another program holds\n"
       "  4    permission denied on the port\n"
       "  5    the port is held by another program\n"
       "  6    any other failure to open or set up the port\n"
       "  7    the result could not be written to standard output; for program and zero,\n"
       "       standard error says whether the sensor was reached\n"
       "  8    a record that was asked for could not be written\n"
       "  9    records push: the database could not be reached or refused the rows; the\n"
       "       record files are unchanged\n"
       "  129  ended by a hang-up (SIGHUP), or the console window was closed (Windows); 130 by\n"
       "       Ctrl-C (SIGINT); 131 by SIGQUIT; 143 by SIGTERM.\n"
       "       Before the first byte nothing is sent; after it, the command is sent in full first\n"
       "  When several apply, a failure of the operation wins, then an interruption, then 8,\n"
       "  then 7.\n"),
};
} // namespace

std::string UsageText()
{
    return Translated(TextLanguage::User, kUsage);
}

std::string HelpText()
{
    std::string help = UsageText();
    for (const char* section : kHelpSections)
        help += Translated(TextLanguage::User, section);
    return help;
}
