#pragma once

// The registry's table of serial ports, HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, in the
// hands of one test: what Wine put there is saved when the table is taken and put back when it
// is released, whatever the test did to it meanwhile. The key is volatile (Wine rebuilds it
// when its wineserver starts), so a removed key is created again as volatile.
//
// The program reads the key afresh on every enumeration, so a test may Replace the table
// between two steps and the next read sees the new ports; no wineserver restart is needed.

#include <string>
#include <vector>

#include <windows.h>

class SerialCommTable
{
public:
    // One registry value as written: data is the exact bytes stored, NULs included.
    struct Value
    {
        std::string name;
        DWORD type;
        std::string data;
    };

    SerialCommTable();
    ~SerialCommTable();
    SerialCommTable(const SerialCommTable&) = delete;
    SerialCommTable& operator=(const SerialCommTable&) = delete;

    // Makes the key hold exactly these values, written in this order (the registry may
    // enumerate them in another); creates the key when a test removed it.
    bool Replace(const std::vector<Value>& values);

    // Deletes the key itself.
    bool Remove();

    // The value names in the order the registry enumerates them, read with the wide calls.
    std::vector<std::string> EnumerationOrder() const;

private:
    struct Saved
    {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
        bool operator==(const Saved& other) const
        {
            return name == other.name && type == other.type && data == other.data;
        }
    };
    // ERROR_FILE_NOT_FOUND when there is no table.
    static LONG ReadAll(std::vector<Saved>& values);

    bool m_existed;
    std::vector<Saved> m_saved;
};
