// ODBC's calls, through the wide (UTF-16) entry points: what a record holds and a password may be
// any text, and the narrow ones would take it in the system's code page.

#include "linedb/RecordDatabase.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <map>

#include "common/Texts.h"
#include "common/Utf8.h"
#include "linedb/ConnectionText.h"

namespace
{
// Rows per INSERT where the database takes many: a round trip per this many rows.
constexpr std::size_t kRowsPerStatement = 100;

using Wide = std::vector<SQLWCHAR>;

// Into wide, ended by a 0, keeping what it holds of memory: rows are bound again and again.
void ToWide(const std::string& utf8, Wide& wide)
{
    // Clearing keeps the vector's capacity, so a slot reused for the next rows seldom allocates.
    wide.clear();
    for (std::size_t at = 0; at < utf8.size();)
    {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80)
        {
            wide.push_back(lead);
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(utf8, at);
        // Only the one bad byte is replaced and skipped, so decoding picks up again at the next
        // byte and the loop cannot stall.
        if (length == 0)
        {
            wide.push_back(static_cast<SQLWCHAR>(kReplacementCharacter));
            ++at;
            continue;
        }
        // The mask keeps the payload bits of the lead byte, and each following byte adds six. For
        // E2 82 AC the length is 3, the lead gives 2, then 0x82, then 0x20AC.
        char32_t c = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i)
            c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        at += length;
        if (c >= 0x10000)
        {
            // Above 0xFFFF a character needs two UTF-16 units. 0x1F600 becomes 0xF600 after the
            // subtraction, which splits into 0xD83D and 0xDE00.
            c -= 0x10000;
            wide.push_back(static_cast<SQLWCHAR>(0xD800 + (c >> 10)));
            wide.push_back(static_cast<SQLWCHAR>(0xDC00 + (c & 0x3FF)));
        }
        else
            wide.push_back(static_cast<SQLWCHAR>(c));
    }
    wide.push_back(0);
}

Wide WideOf(const std::string& utf8)
{
    Wide wide;
    ToWide(utf8, wide);
    return wide;
}

// Takes an explicit length rather than stopping at a 0, so callers must clamp what the driver
// reports to the size of their buffer first.
std::string Utf8Of(const SQLWCHAR* wide, std::size_t length)
{
    std::string utf8;
    for (std::size_t i = 0; i < length; ++i)
    {
        char32_t c = wide[i];
        // A high surrogate is joined only with a low one right after it, and the increment inside
        // the expression consumes that second unit. 0xD83D 0xDE00 gives back 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        AppendUtf8(c, utf8);
    }
    return utf8;
}

// Everything the driver and the driver manager said of the handle's last call, one line.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string said;
    // Diagnostic records are numbered from 1, and the loop ends at the first number the handle has
    // no record for. The records belong to the last call on the handle, so this must run before
    // another call on it.
    for (SQLSMALLINT record = 1;; ++record)
    {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN got = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                             sizeof message / sizeof message[0], &length);
        if (!SQL_SUCCEEDED(got))
            break;
        // The driver reports the full length of the message even when it cut the text to fit. A
        // length of 3000 is clamped to 1023 here, which keeps the read inside the buffer.
        const std::size_t shown = std::min<std::size_t>(
            static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
            sizeof message / sizeof message[0] - 1);
        std::string text = Utf8Of(message, shown);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (!said.empty())
            said += "; ";
        // An SQLSTATE is five characters, shown after its message; several records are joined as
        // "first (08001); second (HY000)".
        said += OneLine(text) + " (" + Utf8Of(state, 5) + ")";
    }
    return said.empty() ? Translated(TextLanguage::User, N_("no reason given by the driver"))
                        : said;
}

// Decides whether Insert() may use ON CONFLICT. A database whose driver reports another name takes
// the row by row path instead.
bool IsPostgreSql(const std::string& dbms)
{
    return dbms.find("PostgreSQL") != std::string::npos;
}

// Compares without regard to ASCII case, because a database may report a column as ID where the
// key is id. Names of different lengths are unequal, as both ends are given to std::equal.
bool SameName(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y)
                      {
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

// One bound parameter's value, kept still until the statement ran.
struct Slot
{
    // SQLBindParameter keeps addresses, not values, and the driver reads them at SQLExecute. A
    // slot must therefore neither move nor change between the two.
    Wide text;
    SQLBIGINT integer = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQLLEN indicator = 0;
};

// "2026-12-16T01:02:03.456Z", as the reader has checked it.
SQL_TIMESTAMP_STRUCT TimestampOf(const std::string& text)
{
    // Reads digits at fixed positions and checks none of them, so the text must already have the
    // form shown above. A text that ends early just gives a smaller number.
    const auto number = [&](std::size_t from, std::size_t count)
    {
        unsigned value = 0;
        for (std::size_t i = from; i < from + count && i < text.size(); ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        return value;
    };
    SQL_TIMESTAMP_STRUCT stamp{};
    stamp.year = static_cast<SQLSMALLINT>(number(0, 4));
    stamp.month = static_cast<SQLUSMALLINT>(number(5, 2));
    stamp.day = static_cast<SQLUSMALLINT>(number(8, 2));
    stamp.hour = static_cast<SQLUSMALLINT>(number(11, 2));
    stamp.minute = static_cast<SQLUSMALLINT>(number(14, 2));
    stamp.second = static_cast<SQLUSMALLINT>(number(17, 2));
    // ODBC counts the fraction in nanoseconds, so the milliseconds 456 become 456000000.
    stamp.fraction = static_cast<SQLUINTEGER>(number(20, 3)) * 1000000U;
    return stamp;
}
} // namespace

// Owns the ODBC handles of one connection and what was learned about its database. The prepared
// statements and the slots live as long as the connection, so later calls of Insert() reuse them.
struct RecordDatabase::Link
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    std::vector<std::string> secrets;
    std::string shownConnection;
    std::string quote;                       // the database's quote for names
    bool manyRows = false;                   // multi-row INSERT ... ON CONFLICT (id) DO NOTHING
    std::map<std::size_t, SQLHSTMT> inserts; // prepared, by rows per statement
    SQLHSTMT lookup = SQL_NULL_HSTMT;        // SELECT COUNT(*) ... WHERE id = ?
    std::vector<Slot> slots;                 // the parameters' values, kept for the next rows

    ~Link()
    {
        // Handles go in the reverse order of their making: statements, then the connection, which
        // must be disconnected before it can be freed, then the environment.
        for (const auto& prepared : inserts)
            SQLFreeHandle(SQL_HANDLE_STMT, prepared.second);
        if (lookup != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, lookup);
        if (dbc != SQL_NULL_HDBC)
        {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    std::string Said(SQLSMALLINT type, SQLHANDLE handle) const
    {
        // A driver may repeat parts of the connection string in its message, so its words pass
        // through here before they become a reason. This relies on secrets being filled before the
        // first call that can fail.
        return WithoutSecrets(Diagnostics(type, handle), secrets);
    }

    // Quoting keeps the case of a name and lets a reserved word such as user serve as a column.
    // The name itself is not escaped, so it must hold no quote; those passed here are the table's
    // and the columns' names.
    std::string Name(const std::string& name) const { return quote + name + quote; }

    std::string Info(SQLUSMALLINT what) const
    {
        SQLWCHAR value[256] = {};
        SQLSMALLINT length = 0;
        // SQLGetInfoW counts its buffer and the returned length in bytes, unlike SQLGetDiagRecW,
        // which counts characters. Hence sizeof value here and the division by sizeof(SQLWCHAR)
        // below.
        if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, what, value, sizeof value, &length)))
            return {};
        // An answer longer than the buffer is cut to 255 characters.
        return Utf8Of(
            value, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255));
    }

    // Runs SQL of our own (no record's text in it) on a statement of its own.
    bool Run(const std::string& sql, std::string& said, std::vector<std::string>* columns = nullptr)
    {
        // A fresh statement for each call means no cursor or binding is left over from an earlier
        // one. The column names, when asked for, are appended to the caller's vector, and only if
        // the statement ran.
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement)))
        {
            said = Said(SQL_HANDLE_DBC, dbc);
            return false;
        }
        Wide text = WideOf(sql);
        const SQLRETURN ran = SQLExecDirectW(statement, text.data(), SQL_NTS);
        // SQL_NO_DATA means the statement ran and touched no rows, which is no failure.
        const bool ok = SQL_SUCCEEDED(ran) || ran == SQL_NO_DATA;
        // The message has to be fetched before the statement is freed below, as it goes with the
        // handle.
        if (!ok)
            said = Said(SQL_HANDLE_STMT, statement);
        SQLSMALLINT count = 0;
        if (ok && columns != nullptr && SQL_SUCCEEDED(SQLNumResultCols(statement, &count)))
        {
            for (SQLSMALLINT column = 1; column <= count; ++column)
            {
                SQLWCHAR name[256] = {};
                SQLSMALLINT length = 0;
                SQLSMALLINT type = 0;
                SQLULEN size = 0;
                SQLSMALLINT digits = 0;
                SQLSMALLINT nullable = 0;
                if (SQL_SUCCEEDED(SQLDescribeColW(statement, column, name, 255, &length, &type,
                                                  &size, &digits, &nullable)))
                    columns->push_back(
                        Utf8Of(name, std::min<std::size_t>(static_cast<std::size_t>(length), 255)));
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return ok;
    }

    // The table as this version writes it: made when missing, and given the columns of keys
    // newer than it. Several pushers may do this at once: what another made counts.
    bool MakeTable(std::string& reason)
    {
        // The condition is false for every row, so this reads nothing but still describes the
        // columns. It fails when the table is missing, which is how that is noticed.
        const std::string probe = "SELECT * FROM " + Name(kRecordTable) + " WHERE 1=0";
        std::vector<std::string> have;
        std::string said;
        if (!Run(probe, said, &have))
        {
            std::string sql = "CREATE TABLE " + Name(kRecordTable) + " (";
            for (const RecordColumn& column : RecordColumns())
                sql += Name(column.key) + " " + ColumnSqlType(column.type) +
                       (column.type == ColumnType::Id ? " NOT NULL" : "") + ", ";
            sql += "PRIMARY KEY (" + Name("id") + "))";
            std::string created;
            // A failed CREATE TABLE is forgiven if the probe now succeeds, since another pusher
            // may have made the table in between. The reason then reports the error of the CREATE,
            // not that of the probe.
            if (!Run(sql, created) && !Run(probe, said, &have))
            {
                reason = TextIn(TextLanguage::User, N_("cannot make the table %1$s: %2$s"),
                                {kRecordTable, created});
                return false;
            }
            // After a CREATE of our own the column list is still empty and is read here; after
            // another's it was filled by the probe above.
            if (have.empty() && !Run(probe, said, &have))
            {
                reason = TextIn(TextLanguage::User, N_("cannot make the table %1$s: %2$s"),
                                {kRecordTable, said});
                return false;
            }
        }
        for (const RecordColumn& column : RecordColumns())
        {
            // Columns the table has beyond ours are left alone, and the type of an existing column
            // is not compared.
            if (std::any_of(have.begin(), have.end(),
                            [&](const std::string& name) { return SameName(name, column.key); }))
                continue;
            std::string added;
            if (!Run("ALTER TABLE " + Name(kRecordTable) + " ADD " + Name(column.key) + " " +
                         ColumnSqlType(column.type),
                     added))
            {
                // The columns are read again into a list of their own, so that one another pusher
                // has just added counts as present. Only if it is still missing does the error of
                // the ALTER TABLE stand.
                std::vector<std::string> now;
                if (Run(probe, said, &now) && std::any_of(now.begin(), now.end(),
                                                          [&](const std::string& name)
                                                          { return SameName(name, column.key); }))
                    continue;
                reason = TextIn(TextLanguage::User,
                                N_("cannot add the column %1$s to the table %2$s: %3$s"),
                                {column.key, kRecordTable, added});
                return false;
            }
        }
        return true;
    }

    // The caller owns the statement returned. Those made here are kept in inserts or lookup, and
    // ~Link() frees them.
    SQLHSTMT Prepared(const std::string& sql, std::string& reason)
    {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement)))
        {
            reason = Said(SQL_HANDLE_DBC, dbc);
            return SQL_NULL_HSTMT;
        }
        Wide text = WideOf(sql);
        if (!SQL_SUCCEEDED(SQLPrepareW(statement, text.data(), SQL_NTS)))
        {
            reason = Said(SQL_HANDLE_STMT, statement);
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
            return SQL_NULL_HSTMT;
        }
        return statement;
    }

    SQLHSTMT InsertFor(std::size_t rows, std::string& reason)
    {
        // The SQL depends on the number of rows alone, so one statement per row count is enough.
        // Pushing 250 rows prepares two, for 100 and for 50, and the next push of that size
        // prepares none.
        if (const auto found = inserts.find(rows); found != inserts.end())
            return found->second;
        const std::vector<RecordColumn>& columns = RecordColumns();
        std::string names;
        std::string marks;
        for (const RecordColumn& column : columns)
        {
            names += (names.empty() ? "" : ", ") + Name(column.key);
            marks += marks.empty() ? "?" : ", ?";
        }
        std::string sql = "INSERT INTO " + Name(kRecordTable) + " (" + names + ") VALUES ";
        // Each row repeats the same group of marks: two rows of three columns give "(?, ?, ?), (?,
        // ?, ?)". Bind() numbers its parameters in exactly this order.
        for (std::size_t row = 0; row < rows; ++row)
            sql += (row == 0 ? "(" : ", (") + marks + ")";
        if (manyRows)
            sql += " ON CONFLICT (" + Name("id") + ") DO NOTHING";
        const SQLHSTMT statement = Prepared(sql, reason);
        // A failed statement is not stored, so the next call tries to prepare it again.
        if (statement != SQL_NULL_HSTMT)
            inserts[rows] = statement;
        return statement;
    }

    // Binds the rows' values to the statement's parameters, in column order.
    bool Bind(SQLHSTMT statement, const RecordRow* rows, std::size_t count,
              std::vector<Slot>& slots, std::string& reason)
    {
        const std::vector<RecordColumn>& columns = RecordColumns();
        // Grown before the first address is taken, because resizing moves the slots and would
        // leave bound pointers dangling. It does not shrink, so a smaller batch uses the front
        // part.
        if (slots.size() < count * columns.size())
            slots.resize(count * columns.size());
        // Parameters are numbered from 1 and run on across the rows: with 10 columns, the third
        // column of the second row is number 13, held in slot 12.
        SQLUSMALLINT number = 0;
        for (std::size_t row = 0; row < count; ++row)
        {
            for (std::size_t c = 0; c < columns.size(); ++c)
            {
                Slot& slot = slots[row * columns.size() + c];
                const nlohmann::json& value = rows[row].values[c];
                SQLSMALLINT cType = SQL_C_WCHAR;
                SQLSMALLINT sqlType = SQL_WVARCHAR;
                SQLULEN size = 1;
                SQLSMALLINT digits = 0;
                void* data = nullptr;
                SQLLEN capacity = 0;
                switch (columns[c].type)
                {
                case ColumnType::Integer:
                    cType = SQL_C_SBIGINT;
                    sqlType = SQL_BIGINT;
                    size = 19;
                    data = &slot.integer;
                    // JSON can hold unsigned numbers beyond what BIGINT takes, and these are
                    // capped: 9223372036854775808 is stored as 9223372036854775807 instead of
                    // turning negative.
                    if (value.is_number())
                        slot.integer = value.is_number_unsigned()
                                           ? static_cast<SQLBIGINT>(std::min<std::uint64_t>(
                                                 value.get<std::uint64_t>(), INT64_MAX))
                                           : value.get<SQLBIGINT>();
                    break;
                case ColumnType::Real:
                    cType = SQL_C_DOUBLE;
                    sqlType = SQL_DOUBLE;
                    size = 15;
                    data = &slot.real;
                    if (value.is_number())
                        slot.real = value.get<double>();
                    break;
                case ColumnType::Timestamp:
                    cType = SQL_C_TYPE_TIMESTAMP;
                    sqlType = SQL_TYPE_TIMESTAMP;
                    // 23 is the length of a timestamp written with three decimals, as in
                    // "2026-12-16 01:02:03.456".
                    size = 23;
                    digits = 3;
                    data = &slot.timestamp;
                    if (value.is_string())
                        slot.timestamp = TimestampOf(value.get_ref<const std::string&>());
                    break;
                case ColumnType::Text:
                case ColumnType::Id:
                    if (!value.is_null())
                    {
                        // A value that is not a string is stored as its JSON text, so the number 5
                        // in a text column becomes "5". Bytes that are not UTF-8 are replaced
                        // rather than making dump() throw.
                        ToWide(value.is_string()
                                   ? value.get_ref<const std::string&>()
                                   : value.dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace),
                               slot.text);
                        // The size counts characters without the closing 0 and is at least 1,
                        // because drivers may reject a size of 0 for an empty text.
                        size = std::max<SQLULEN>(1, slot.text.size() - 1);
                        data = slot.text.data();
                        capacity = static_cast<SQLLEN>(slot.text.size() * sizeof(SQLWCHAR));
                    }
                    break;
                }
                // The indicator alone makes a parameter null, so a value left in the slot by an
                // earlier row does no harm then. For text it is the length in bytes without the
                // closing 0: "abc" gives 6 with two-byte units, and an empty string gives 0, which
                // is not null.
                slot.indicator = value.is_null() ? SQL_NULL_DATA
                                 : capacity > 0  ? static_cast<SQLLEN>((slot.text.size() - 1) *
                                                                      sizeof(SQLWCHAR))
                                                 : 0;
                // Each call binds all parameters anew, since a slot's text may have been
                // reallocated and the slots are shared by statements of different row counts.
                if (!SQL_SUCCEEDED(SQLBindParameter(statement, ++number, SQL_PARAM_INPUT, cType,
                                                    sqlType, size, digits, data, capacity,
                                                    &slot.indicator)))
                {
                    reason = Said(SQL_HANDLE_STMT, statement);
                    return false;
                }
            }
        }
        return true;
    }

    // Runs the prepared statement over the rows: how many rows it changed, or none.
    std::optional<std::size_t> Execute(SQLHSTMT statement, const RecordRow* rows, std::size_t count,
                                       std::string& reason)
    {
        if (!Bind(statement, rows, count, slots, reason))
            return std::nullopt;
        const SQLRETURN ran = SQLExecute(statement);
        if (!SQL_SUCCEEDED(ran) && ran != SQL_NO_DATA)
        {
            reason = Said(SQL_HANDLE_STMT, statement);
            SQLFreeStmt(statement, SQL_CLOSE);
            return std::nullopt;
        }
        SQLLEN changed = 0;
        // With ON CONFLICT only rows that really went in are counted, so 100 rows of which 30 were
        // there already give 70. A driver that cannot tell the count returns -1, taken as 0.
        if (ran == SQL_NO_DATA || !SQL_SUCCEEDED(SQLRowCount(statement, &changed)) || changed < 0)
            changed = 0;
        SQLFreeStmt(statement, SQL_CLOSE);
        return static_cast<std::size_t>(changed);
    }

    // Where the database cannot skip a row it has: each row looked for first, inside the same
    // transaction.
    std::optional<std::size_t> InsertOneByOne(const std::vector<RecordRow>& rows,
                                              std::string& reason)
    {
        const std::vector<RecordColumn>& columns = RecordColumns();
        const auto idColumn = static_cast<std::size_t>(
            std::find_if(columns.begin(), columns.end(),
                         [](const RecordColumn& column) { return column.key == "id"; }) -
            columns.begin());
        // Prepared on first use and kept. It runs on the same connection as the insert, so it also
        // sees rows this transaction has already put in.
        if (lookup == SQL_NULL_HSTMT)
            lookup = Prepared("SELECT COUNT(*) FROM " + Name(kRecordTable) + " WHERE " +
                                  Name("id") + " = ?",
                              reason);
        const SQLHSTMT insert = InsertFor(1, reason);
        if (lookup == SQL_NULL_HSTMT || insert == SQL_NULL_HSTMT)
            return std::nullopt;
        std::size_t inserted = 0;
        for (const RecordRow& row : rows)
        {
            // Throws if the id is not a string; RowOfLine() makes sure that it is.
            Wide id = WideOf(row.values[idColumn].get<std::string>());
            SQLLEN idLength = static_cast<SQLLEN>((id.size() - 1) * sizeof(SQLWCHAR));
            SQLBIGINT found = 0;
            SQLLEN foundLength = 0;
            // Bound again for each row, because id and idLength live only for this round of the
            // loop. The statement keeps the old addresses afterwards, so it must not be executed
            // without a new binding.
            if (!SQL_SUCCEEDED(SQLBindParameter(
                    lookup, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 36, 0, id.data(),
                    idLength + static_cast<SQLLEN>(sizeof(SQLWCHAR)), &idLength)) ||
                !SQL_SUCCEEDED(SQLExecute(lookup)) || !SQL_SUCCEEDED(SQLFetch(lookup)) ||
                !SQL_SUCCEEDED(SQLGetData(lookup, 1, SQL_C_SBIGINT, &found, 0, &foundLength)))
            {
                reason = Said(SQL_HANDLE_STMT, lookup);
                SQLFreeStmt(lookup, SQL_CLOSE);
                return std::nullopt;
            }
            // The cursor has to be closed before the lookup can be executed again for the next
            // row.
            SQLFreeStmt(lookup, SQL_CLOSE);
            // This also skips an id that occurs twice in the same batch: the second time, the
            // lookup finds the first.
            if (found > 0)
                continue;
            const std::optional<std::size_t> went = Execute(insert, &row, 1, reason);
            if (!went)
                return std::nullopt;
            inserted += *went;
        }
        return inserted;
    }
};

RecordDatabase::RecordDatabase() = default;
RecordDatabase::~RecordDatabase() = default;

bool RecordDatabase::IsOpen() const
{
    return m_link != nullptr;
}

void RecordDatabase::Close()
{
    m_link.reset();
}

bool RecordDatabase::Open(const std::string& connection, std::string& reason)
{
    // The old connection goes first, so after a failed Open() the object is closed, not still on
    // the former database. The new link reaches m_link only once every step has succeeded.
    Close();
    auto link = std::make_unique<Link>();
    // Set before any ODBC call, as both the driver's messages and the reason shown to the user
    // depend on them.
    link->secrets = ConnectionPasswords(connection);
    link->shownConnection = MaskedConnection(connection);
    const auto failed = [&](const std::string& said)
    {
        // TRANSLATORS: %1$s is the connection string (its password shown as ***), %2$s what
        // the driver said.
        reason = TextIn(TextLanguage::User, N_("cannot connect to the database %1$s: %2$s"),
                        {link->shownConnection, said});
        return false;
    };
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &link->env)))
    {
        link->env = SQL_NULL_HENV;
        return failed(Translated(TextLanguage::User, N_("the system's ODBC could not start")));
    }
    // The ODBC version must be declared before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(link->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, link->env, &link->dbc)))
    {
        link->dbc = SQL_NULL_HDBC;
        return failed(link->Said(SQL_HANDLE_ENV, link->env));
    }
    // A database that does not answer is away; the caller tries again later.
    SQLSetConnectAttrW(link->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
    Wide text = WideOf(connection);
    SQLWCHAR completed[2048];
    SQLSMALLINT length = 0;
    // What the driver completes holds the password too: it is never looked at.
    const SQLRETURN connected = SQLDriverConnectW(link->dbc, nullptr, text.data(), SQL_NTS,
                                                  completed, sizeof completed / sizeof completed[0],
                                                  &length, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(connected))
    {
        // The message is taken before the handle is freed. Setting dbc to null then keeps ~Link()
        // from disconnecting a connection that was never made.
        const std::string said = link->Said(SQL_HANDLE_DBC, link->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, link->dbc);
        link->dbc = SQL_NULL_HDBC;
        return failed(said);
    }
    const std::string quote = link->Info(SQL_IDENTIFIER_QUOTE_CHAR);
    // ODBC reports a single space when the database has no quoting of names; they are then written
    // bare.
    link->quote = quote == " " ? std::string() : quote;
    link->manyRows = IsPostgreSql(link->Info(SQL_DBMS_NAME));
    // Done while each statement still commits by itself. In a transaction, PostgreSQL would refuse
    // everything after the first failed probe, and a missing table could not be made.
    if (!link->MakeTable(reason))
        return false;
    // From here on a transaction is open from the first statement until SQLEndTran, so Insert()
    // must end it on every path.
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(link->dbc, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        return failed(link->Said(SQL_HANDLE_DBC, link->dbc));
    m_link = std::move(link);
    return true;
}

std::optional<std::size_t> RecordDatabase::Insert(const std::vector<RecordRow>& rows,
                                                  std::string& reason)
{
    if (!m_link)
    {
        reason = Translated(TextLanguage::User, N_("not connected to the database"));
        return std::nullopt;
    }
    Link& link = *m_link;
    std::optional<std::size_t> inserted = std::size_t{0};
    std::string said;
    if (link.manyRows)
    {
        // 250 rows go as 100, 100 and 50, all in one transaction. The loop also stops once a
        // statement has failed, as inserted is then empty.
        for (std::size_t at = 0; at < rows.size() && inserted;)
        {
            const std::size_t count = std::min(kRowsPerStatement, rows.size() - at);
            const SQLHSTMT statement = link.InsertFor(count, said);
            const std::optional<std::size_t> went = statement != SQL_NULL_HSTMT
                                                        ? link.Execute(statement, &rows[at], count,
                                                                       said)
                                                        : std::nullopt;
            inserted = went ? std::optional<std::size_t>(*inserted + *went) : std::nullopt;
            at += count;
        }
    }
    else
        inserted = link.InsertOneByOne(rows, said);
    // The commit also runs when no row was new, which ends the transaction the statements opened.
    // Until it succeeds nothing counts as inserted, so a failed commit clears the number.
    if (inserted && !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_COMMIT)))
    {
        said = link.Said(SQL_HANDLE_DBC, link.dbc);
        inserted.reset();
    }
    if (!inserted)
    {
        // Takes back the batches that had already gone in, so the caller can push the same rows
        // again. The driver's words were saved in said beforehand, as this call replaces the
        // diagnostics of the connection.
        SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_ROLLBACK);
        reason = TextIn(TextLanguage::User, N_("the database refused the records: %s"), {said});
    }
    return inserted;
}
