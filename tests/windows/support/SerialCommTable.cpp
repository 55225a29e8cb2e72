/*
 * Saves the whole table in the constructor, lets a test rewrite, delete or list it, and writes the
 * saved values back in the destructor. ReadAll supplies both the saved copy and the final check,
 * and DeleteAllValues empties the key before values are written. Constructor and destructor cannot
 * return a status, so they report failures as gtest expectations.
 */
#include "SerialCommTable.h"

#include <gtest/gtest.h>

namespace
{
const char* const kTablePath = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Both spellings must name the same key: the narrow one deletes it, the wide one opens and creates
// it.
const wchar_t* const kTablePathW = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Opens the table for changes, creating it when it is missing: as volatile, as Wine made it
// (a key below HARDWARE may not be anything else).
HKEY OpenForChanges()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTablePathW, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Deleting while enumerating would shift the indices: the names first, then the deletions.
bool DeleteAllValues(HKEY key)
{
    std::vector<std::wstring> names;
    std::vector<wchar_t> name(32768);
    for (DWORD index = 0;; ++index)
    {
        // length is the buffer's size going in and the name's length coming out, so it is set
        // again each round; otherwise a longer name after a short one would not fit.
        DWORD length = static_cast<DWORD>(name.size());
        const LONG result = RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr,
                                          nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            return false;
        names.emplace_back(name.data(), length);
    }
    for (const std::wstring& each : names)
    {
        if (RegDeleteValueW(key, each.c_str()) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call only measures. As the length is passed explicitly, no NUL is counted and
    // result is filled exactly.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}
} // namespace

SerialCommTable::SerialCommTable()
{
    const LONG result = ReadAll(m_saved);
    m_existed = result != ERROR_FILE_NOT_FOUND;
    EXPECT_TRUE(result == ERROR_SUCCESS || !m_existed) << "cannot read the table of serial ports";
}

SerialCommTable::~SerialCommTable()
{
    if (!m_existed)
    {
        // There was no table at the start. The result is ignored because the key may still be
        // missing.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTablePath);
        return;
    }
    HKEY key = OpenForChanges();
    bool restored = key && DeleteAllValues(key);
    for (const Saved& value : m_saved)
    {
        // The && stops the writing after a first failure and keeps a null key from reaching
        // RegSetValueExW.
        restored = restored &&
                   RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                                  static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
    }
    if (key)
        RegCloseKey(key);
    // The comparison with what is read back covers names, types, bytes and also the enumeration
    // order, since vectors are compared element by element.
    std::vector<Saved> now;
    EXPECT_TRUE(restored && ReadAll(now) == ERROR_SUCCESS && now == m_saved)
        << "the table of serial ports could not be put back as Wine made it";
}

bool SerialCommTable::Replace(const std::vector<Value>& values)
{
    HKEY key = OpenForChanges();
    if (!key)
        return false;
    // An empty list leaves the key in place without values, unlike Remove.
    bool written = DeleteAllValues(key);
    for (const Value& value : values)
    {
        written = written && RegSetValueExA(key, value.name.c_str(), 0, value.type,
                                            reinterpret_cast<const BYTE*>(value.data.data()),
                                            static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return written;
}

bool SerialCommTable::Remove()
{
    return RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTablePath) == ERROR_SUCCESS;
}

std::vector<std::string> SerialCommTable::EnumerationOrder() const
{
    std::vector<Saved> values;
    std::vector<std::string> names;
    // A failed read gives an empty list, just as an empty table does.
    if (ReadAll(values) == ERROR_SUCCESS)
    {
        for (const Saved& value : values)
            names.push_back(Utf8(value.name));
    }
    return names;
}

LONG SerialCommTable::ReadAll(std::vector<Saved>& values)
{
    values.clear();
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTablePathW, 0, KEY_READ, &key);
    if (result != ERROR_SUCCESS)
        return result;
    DWORD longestName = 0, longestData = 0;
    result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              &longestName, &longestData, nullptr, nullptr);
    // longestName leaves out the NUL, so a longest name of 14 characters needs room for 15. The
    // extra byte keeps data non-empty even when no value holds any.
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD index = 0; result == ERROR_SUCCESS; ++index)
    {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(),
                               &dataLength);
        if (result == ERROR_SUCCESS)
            values.push_back({std::wstring(name.data(), nameLength), type,
                              std::vector<BYTE>(data.begin(), data.begin() + dataLength)});
    }
    RegCloseKey(key);
    // Running out of items is how a complete read ends; any other error is passed on.
    return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
}
