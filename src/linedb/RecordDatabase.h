#pragma once

// The line's database through ODBC: one connection, the table tarvex_records made when missing
// (and given the columns of keys newer than it), and rows inserted by id, each at most once
// however often and from however many machines they are pushed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linedb/RecordColumns.h"

class RecordDatabase
{
public:
    RecordDatabase();
    ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    // Connects (an ODBC connection string, or DSN=NAME) and makes sure of the table. When not
    // ok, the reason in the user's language: the driver's words, the connection string shown
    // with its password as ***, never the password itself.
    bool Open(const std::string& connection, std::string& reason);
    void Close();
    bool IsOpen() const;

    // Inserts those of the rows whose id the table lacks, in one transaction: how many went in,
    // or none and the reason, and none of the rows stays.
    std::optional<std::size_t> Insert(const std::vector<RecordRow>& rows, std::string& reason);

private:
    struct Link;
    std::unique_ptr<Link> m_link;
};
