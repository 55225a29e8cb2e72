/*
 * Hides passwords in ODBC connection strings and reads such a string from a file. ForEachAttribute
 * is the one parser: it hands out positions in the original string, from which MaskedConnection
 * builds a masked copy and ConnectionPasswords collects the values. WithoutSecrets then takes
 * those values out of other text, such as a driver's message. ReadConnectionFile stands apart and
 * does not check the attributes of the line it returns.
 */
#include "linedb/ConnectionText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/Texts.h"
#include "linedb/RecordTail.h"

namespace
{
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Spaces and case do not matter: " Pwd " is a password key too.
bool IsPasswordKey(const std::string& key)
{
    const std::string name = Lower(Trimmed(key));
    return name == "pwd" || name == "password";
}

// Where a value in braces that starts at start ends: after its closing brace (}} is a brace
// inside) and whatever stands before the next ;.
std::size_t BracedEnd(const std::string& connection, std::size_t start)
{
    // For "{a;b}}c};" the scan passes the ; and the doubled brace and stops after the last }, so
    // the value ends at the final ;. With no closing brace it runs to the end of the string.
    std::size_t end = start + 1;
    while (end < connection.size())
    {
        if (connection[end] == '}' && end + 1 < connection.size() && connection[end + 1] == '}')
            end += 2;
        else if (connection[end++] == '}')
            break;
    }
    return std::min(connection.find(';', end), connection.size());
}

// Walks the attributes "key=value;" of the string; a value in braces may hold ; and }} for }.
// Calls each with the key, where the value starts and where it ends (braces included).
void ForEachAttribute(const std::string& connection,
                      const std::function<void(const std::string&, std::size_t, std::size_t)>& each)
{
    std::size_t at = 0;
    while (at < connection.size())
    {
        const std::size_t equals = connection.find('=', at);
        const std::size_t semicolon = connection.find(';', at);
        // In "abc;PWD=x" the ; comes before the =, so "abc" is skipped. Otherwise the key would
        // read "abc;PWD" and the password would go unnoticed.
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals))
        {
            // No value: a stray word up to the next ;.
            if (semicolon == std::string::npos)
                return;
            at = semicolon + 1;
            continue;
        }
        const std::string key = connection.substr(at, equals - at);
        std::size_t start = equals + 1;
        // Spaces before the value are passed over, so that a brace after them is still seen as the
        // opening one.
        while (start < connection.size() && connection[start] == ' ')
            ++start;
        const std::size_t end = start < connection.size() && connection[start] == '{'
                                    ? BracedEnd(connection, start)
                                    : std::min(connection.find(';', start), connection.size());
        each(key, start, end);
        at = end + 1;
    }
}
} // namespace

std::string MaskedConnection(const std::string& connection)
{
    std::string masked;
    // Where the part not yet copied begins. For "UID=a;PWD=x;DB=b" the value spans 10 to 11:
    // "UID=a;PWD=***" is built, copied becomes 11, and ";DB=b" is added at the end.
    std::size_t copied = 0;
    ForEachAttribute(connection,
                     [&](const std::string& key, std::size_t start, std::size_t end)
                     {
                         if (!IsPasswordKey(key))
                             return;
                         masked += connection.substr(copied, start - copied) + "***";
                         copied = end;
                     });
    return masked + connection.substr(copied);
}

std::vector<std::string> ConnectionPasswords(const std::string& connection)
{
    std::vector<std::string> passwords;
    ForEachAttribute(connection,
                     [&](const std::string& key, std::size_t start, std::size_t end)
                     {
                         // An empty password gives nothing to look for, though MaskedConnection
                         // still shows *** for it.
                         if (!IsPasswordKey(key) || end <= start)
                             return;
                         std::string value = connection.substr(start, end - start);
                         passwords.push_back(value);
                         // Braced, the driver knows it without its braces and with } for }}.
                         if (value.size() >= 2 && value.front() == '{')
                         {
                             std::string inner;
                             // For "{ab}" the last } is at 3, so two characters are taken. Without
                             // a closing brace, substr takes all that follows the opening one.
                             const std::string braced = value.substr(1, value.rfind('}') - 1);
                             for (std::size_t i = 0; i < braced.size(); ++i)
                             {
                                 inner += braced[i];
                                 // The first } of a pair is kept and the second skipped: a}}b
                                 // becomes a}b.
                                 if (braced[i] == '}' && i + 1 < braced.size() &&
                                     braced[i + 1] == '}')
                                     ++i;
                             }
                             passwords.push_back(inner);
                         }
                     });
    return passwords;
}

std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets)
{
    for (const std::string& secret : secrets)
    {
        // An empty secret, as "{}" yields, would match at every position and fill the text with
        // ***.
        if (secret.empty())
            continue;
        // The search goes on after the three stars just written, so a secret such as * cannot
        // match its own replacement forever.
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

bool ReadConnectionFile(const std::string& path, std::string& connection, std::string& reason)
{
    // Cleared so that a value left by an earlier call is not reported as the reason the open
    // failed.
    errno = 0;
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file)
    {
        reason = CannotOpenText(path, errno);
        return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
    {
        line = Trimmed(line);
        // Binary mode keeps the \r of a Windows line end, and Trimmed does not remove it. A blank
        // line holding just \r becomes empty here and is not counted.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    // Reaching the end of the file also stops getline, but sets other flags; bad() means the
    // reading itself failed.
    if (file.bad())
    {
        reason = path + ": " + Translated(TextLanguage::User, N_("cannot read"));
        return false;
    }
    if (lines.size() != 1)
    {
        reason = path + ": " +
                 Translated(TextLanguage::User, lines.empty()
                                                    ? N_("holds no connection string")
                                                    : N_("holds more than one line; the connection "
                                                         "string is one line"));
        return false;
    }
    // Set on success alone; after a failure the caller's string is as it was.
    connection = lines.front();
    return true;
}
