/*
 * Reads a key by running reg query and parsing what it prints, and writes or deletes through the
 * ANSI registry calls. QueryRegistryKey gathers characters into lines and passes each to
 * ParseLine, which tells values from subkeys by their indentation and fills one RegKey.
 * SetRegistryValue stores bytes as given, so SzData or DwordData shapes them first.
 */
#include "RegistryTool.h"

#include <cstdio>

std::ostream& operator<<(std::ostream& out, const RegValue& value)
{
    return out << value.type << " \"" << value.data << "\"";
}

namespace
{
// reg separates the name, the type and the data of a value with four blanks.
const std::string kGap = "    ";

// The key's name as reg prints it, with the root spelled out.
std::string FullName(const std::string& key)
{
    const std::pair<const char*, const char*> roots[] = {{"HKCU\\", "HKEY_CURRENT_USER\\"},
                                                         {"HKLM\\", "HKEY_LOCAL_MACHINE\\"}};
    for (const auto& [abbreviation, root] : roots)
    {
        // rfind at position 0 can match a prefix only: HKCU\Software becomes
        // HKEY_CURRENT_USER\Software. Any other spelling is returned unchanged.
        if (key.rfind(abbreviation, 0) == 0)
            return root + key.substr(std::string(abbreviation).size());
    }
    return key;
}

void ParseLine(const std::string& line, const std::string& fullName, RegKey& key)
{
    // Unindented: the key's own name (Wine prints it only above values), or a subkey.
    if (line.compare(0, kGap.size(), kGap) != 0)
    {
        if (!line.empty() && line != fullName)
            key.subkeys.push_back(line);
        return;
    }
    // A line of four blanks, Threshold, four blanks, REG_SZ, four blanks and 250 becomes
    // values["Threshold"] = {REG_SZ, 250}. The data itself is not searched for a gap, so blanks
    // within it stay.
    const std::string rest = line.substr(kGap.size());
    const std::size_t nameEnd = rest.find(kGap);
    if (nameEnd == std::string::npos)
        return;
    const std::string afterName = rest.substr(nameEnd + kGap.size());
    const std::size_t typeEnd = afterName.find(kGap);
    RegValue value{afterName.substr(0, typeEnd), ""};
    if (typeEnd != std::string::npos)
        value.data = afterName.substr(typeEnd + kGap.size());
    key.values[rest.substr(0, nameEnd)] = value;
}

bool DeleteTree(HKEY root, const char* path)
{
    const LONG result = RegDeleteTreeA(root, path);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
} // namespace

std::optional<RegKey> QueryRegistryKey(const std::string& key)
{
    FILE* output = _popen(("reg query \"" + key + "\" 2>NUL").c_str(), "r");
    if (!output)
        return std::nullopt;
    const std::string fullName = FullName(key);
    RegKey result;
    std::string line;
    // c stays an int so that the byte 0xFF is not taken for EOF.
    for (int c = std::fgetc(output); c != EOF; c = std::fgetc(output))
    {
        if (c != '\n')
        {
            line += static_cast<char>(c);
            continue;
        }
        ParseLine(line, fullName, result);
        line.clear();
    }
    // The last line may lack a newline; if it had one, line is empty here and ParseLine ignores
    // it.
    ParseLine(line, fullName, result);
    if (_pclose(output) != 0)
        return std::nullopt;
    return result;
}

bool SetRegistryValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
                      const std::string& data)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(handle, name.c_str(), 0, type,
                                       reinterpret_cast<const BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

std::string SzData(const std::string& text)
{
    return text + '\0';
}

std::string DwordData(DWORD number)
{
    // The bytes in memory order, low byte first on Windows: 30 gives 1E 00 00 00.
    return std::string(reinterpret_cast<const char*>(&number), sizeof number);
}

bool RemoveStoredSettings()
{
    const char* const key = "Software\\Tarvex Controls";
    // Both deletions run before their results are combined; joined directly with &&, a failure of
    // the first would skip the second.
    const bool user = DeleteTree(HKEY_CURRENT_USER, key);
    const bool machine = DeleteTree(HKEY_LOCAL_MACHINE, key);
    return user && machine;
}
