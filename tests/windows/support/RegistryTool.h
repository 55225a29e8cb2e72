#pragma once

// The registry for the Windows tests: what the program stored, read back with the system's own
// tool (reg query) apart from the toolkit that wrote it; values put in place for a test; and
// the program's settings removed, for a test that starts with nothing stored.

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

// One value as reg query prints it: REG_DWORD data in hexadecimal, such as 0x1e.
struct RegValue
{
    std::string type;
    std::string data;
    bool operator==(const RegValue& other) const
    {
        return type == other.type && data == other.data;
    }
};
std::ostream& operator<<(std::ostream& out, const RegValue& value);

struct RegKey
{
    std::map<std::string, RegValue> values;
    std::vector<std::string> subkeys; // full names, as reg prints them
};

// The key's values and subkeys, or nothing when reg finds no such key. key is spelled as reg
// takes it, with the root HKCU or HKLM: HKCU\Software\Tarvex Controls.
std::optional<RegKey> QueryRegistryKey(const std::string& key);

// Writes one value, creating its key when missing. data holds the exact bytes to store.
bool SetRegistryValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
                      const std::string& data);

// The bytes of REG_SZ data as the ANSI calls store it (the text and its NUL), and of a DWORD.
std::string SzData(const std::string& text);
std::string DwordData(DWORD number);

// Removes the program's settings: the key of the current user, and the machine-wide one that is
// read after it. False when a key is there and cannot be removed.
bool RemoveStoredSettings();
