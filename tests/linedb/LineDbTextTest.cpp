// What the line's database link makes of texts: the connection string shown without its
// password, the id an old line is kept by, and the row a line becomes.

#include <gtest/gtest.h>

#include "records/RecordSamples.h"
#include "linedb/ConnectionText.h"
#include "linedb/RecordColumns.h"
#include "linedb/RecordId.h"
#include "records/Record.h"

namespace
{
std::string Hex(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes)
    {
        // Without the cast a signed char from 0x80 up would be negative and index before the
        // table. The byte A9 gives A9 >> 4 = 10, an a, and then A9 & 0F = 9.
        hex += kHex[static_cast<unsigned char>(c) >> 4];
        hex += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

// The position of a key among the columns, which is also the index of its value in a row.
std::size_t Column(const std::string& key)
{
    const std::vector<RecordColumn>& columns = RecordColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].key == key)
            return i;
    // The test is marked as failed but goes on with column 0, so a second failure after this one
    // may only be its echo.
    ADD_FAILURE() << "no column " << key;
    return 0;
}
} // namespace

TEST(ConnectionText, PasswordsAreMaskedInEveryForm)
{
    struct Case
    {
        const char* connection;
        const char* shown;
    };
    // Inside braces a semicolon belongs to the value and }} stands for one }, so {a;b}}c} is
    // masked as a whole. Keys match in any case and with spaces around them, an empty password is
    // masked too, and pwd as a value stays.
    const Case cases[] = {
        {"Driver={PostgreSQL Unicode};Server=db.line;Uid=qa;Pwd=s3cret",
         "Driver={PostgreSQL Unicode};Server=db.line;Uid=qa;Pwd=***"},
        {"DSN=line;PWD=s3cret;Database=production", "DSN=line;PWD=***;Database=production"},
        {"DSN=line;password=s3cret", "DSN=line;password=***"},
        {"DSN=line; Password = {a;b}}c};Uid=qa", "DSN=line; Password = ***;Uid=qa"},
        {"DSN=line;pWd=", "DSN=line;pWd=***"},
        {"DSN=line", "DSN=line"},
        {"Uid=pwd;Server=pwd", "Uid=pwd;Server=pwd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskedConnection(c.connection), c.shown) << c.connection;
}

TEST(ConnectionText, DriverMessagesLoseThePassword)
{
    // The secret is the value without its braces and with }} undone, a;b}c, because the message
    // below contains it in that form.
    const std::vector<std::string> secrets = ConnectionPasswords("DSN=line;Pwd={a;b}}c};Uid=qa");
    EXPECT_EQ(WithoutSecrets("login a;b}c refused", secrets), "login *** refused");
    EXPECT_EQ(WithoutSecrets("nothing to hide", secrets), "nothing to hide");
}

TEST(RecordId, OldLinesGetANameBasedUuidOfTheirBytes)
{
    // SHA-1's own test vector, then an id that Python's uuid.uuid5 gives for the same name in
    // the same namespace (6b1f3c52-9e0d-4a77-b248-5dc10e9327a6).
    EXPECT_EQ(Hex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 1000 bytes fill more than 15 of SHA-1's 64-byte blocks, where abc fits into a single one.
    EXPECT_EQ(Hex(Sha1(std::string(1000, 'x'))), "c3efa690fa3fdd2e2526853eed670538ea127638");
    // The 5 that opens the third group marks a version 5 UUID, and the 8 that opens the fourth its
    // variant.
    EXPECT_EQ(NameBasedRecordId("line"), "35cb7018-8462-5aac-88f8-4efac1819df8");
    // Nothing is trimmed before hashing: one space more gives another id, so a line must be passed
    // on byte for byte to keep its id.
    EXPECT_NE(NameBasedRecordId("line "), NameBasedRecordId("line"));
}

TEST(RecordColumns, FollowTheRecordKeysWithIdAsKey)
{
    const std::vector<RecordColumn>& columns = RecordColumns();
    const std::vector<std::string>& keys = RecordKeys();
    // There may be more columns than keys, but the first ones have to follow the keys by position.
    // The check stops the test before the loop could read past the end.
    ASSERT_GE(columns.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(columns[i].key, keys[i]);
    EXPECT_EQ(columns[Column("id")].type, ColumnType::Id);
    EXPECT_EQ(columns[Column("time")].type, ColumnType::Timestamp);
    EXPECT_EQ(columns[Column("sent")].type, ColumnType::Integer);
    EXPECT_EQ(columns[Column("duration_ms")].type, ColumnType::Real);
    EXPECT_EQ(columns[Column("unit")].type, ColumnType::Text);
}

TEST(RecordColumns, ALineBecomesItsRow)
{
    const std::string line = RecordJsonLine(FullRecord());
    std::string why;
    const std::optional<RecordRow> row = RowOfLine(line, why);
    ASSERT_TRUE(row) << why;
    // Values are found by column position, so both lists must be equally long before any is looked
    // up.
    ASSERT_EQ(row->values.size(), RecordColumns().size());
    EXPECT_EQ(row->values[Column("unit")], "S/N 1042");
    EXPECT_EQ(row->values[Column("sent")], 5);
    EXPECT_TRUE(row->values[Column("error")].is_null());
    // A line with an id keeps it; one without (from before ids) gets the id of its bytes,
    // the same whenever it is read.
    const nlohmann::json written = nlohmann::json::parse(line);
    EXPECT_EQ(row->values[Column("id")],
              written.contains("id") ? written["id"] : nlohmann::json(NameBasedRecordId(line)));
    // ordered_json keeps the keys as they were written, where plain json would sort them.
    nlohmann::ordered_json old = nlohmann::ordered_json::parse(line);
    for (const char* key : {"socket", "batch", "attempt", "failure", "operator", "seq", "id"})
        old.erase(key);
    // The expected id comes from this very text, the one given to RowOfLine, and not from the
    // longer line it was made from.
    const std::string oldLine = old.dump();
    const std::optional<RecordRow> oldRow = RowOfLine(oldLine, why);
    ASSERT_TRUE(oldRow) << why;
    EXPECT_EQ(oldRow->values[Column("id")], NameBasedRecordId(oldLine));

    // Valid JSON alone is not enough: time is a number here and the other keys are absent, so
    // there is no row, and why holds a reason.
    EXPECT_FALSE(RowOfLine("{\"time\": 1}", why));
    EXPECT_FALSE(why.empty());
}
