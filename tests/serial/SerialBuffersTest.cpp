// The transfer buffers that need no port: the transmit queue and the receive
// area, their edge cases as tables. (Those that need a port are in SerialLinkTest.cpp.)

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "rs232Inside.h"
#include "serial/rs232.h"

namespace
{
// A link is 64 KiB of areas: keep it off the stack.
std::unique_ptr<rs232> NewLink()
{
    return std::make_unique<rs232>();
}

std::vector<unsigned char> Pattern(std::size_t count, unsigned seed = 0)
{
    // Since 31 is odd, any 256 bytes in a row are all different, so data moved by a few places no
    // longer matches. The seed shifts the values: with seed 1 the first bytes are 1, 32, 63.
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>((i * 31 + seed) & 0xFF);
    return bytes;
}
} // namespace

TEST(TransferBuffers, NewLinkHasNothingQueuedAndNothingReceived)
{
    auto link = NewLink();
    EXPECT_EQ(0u, link->TxPending());
    EXPECT_EQ(0u, Inside(*link).m_txStart);
    EXPECT_EQ(0u, Inside(*link).m_txEnd);
    EXPECT_EQ(0u, Inside(*link).m_rxStart);
    EXPECT_EQ(0u, Inside(*link).m_rxEnd);
    EXPECT_TRUE(link->FlushBeforeReceive());
}

TEST(TransferBuffers, QueueTxFitsCompactsOrRefusesByItsCompactionRule)
{
    struct Case
    {
        const char* what;
        std::uint32_t start, end, count;
        bool accepted;
        std::uint32_t startAfter, endAfter;
    };
    // The rows agree with one rule: a count fits if 32767 - end leaves room for it; otherwise the
    // queue is compacted if the consumed part at the front is at least as long as the count. With
    // start 100 and end 32700 there are 67 places behind and 100 in front. So 100 bytes are taken
    // after compaction, while 101 are refused although 167 places are free in total.
    const Case cases[] = {
        {"empty queue takes 32767", 0, 0, 32767, true, 0, 32767},
        {"full queue refuses one more", 0, 32767, 1, false, 0, 32767},
        {"empty queue refuses 32768", 0, 0, 32768, false, 0, 0},
        {"a count above 32767 is always refused", 32767, 32767, 40000, false, 32767, 32767},
        {"fits behind without compaction", 100, 32000, 767, true, 100, 32767},
        {"100 consumed, 100 more: compacts", 100, 32700, 100, true, 0, 32700},
        {"100 consumed, 101 more: refused though room after compaction", 100, 32700, 101, false,
         100, 32700},
        {"everything consumed but indices high: compacts to empty", 32767, 32767, 5, true, 0, 5},
        {"count 0 on a full queue", 0, 32767, 0, true, 0, 32767},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto link = NewLink();
        // The whole area is filled, not just the pending part, so that any byte written outside
        // its place can be seen.
        const std::vector<unsigned char> old = Pattern(rs232::kBufferSize, 1);
        std::memcpy(Inside(*link).m_txBuffer, old.data(), old.size());
        // The indices are set directly, which puts the queue into each starting state without a
        // history of calls.
        Inside(*link).m_txStart = c.start;
        Inside(*link).m_txEnd = c.end;
        // A different seed, so that the new bytes can be told from the old ones.
        const std::vector<unsigned char> added = Pattern(c.count, 7);

        EXPECT_EQ(c.accepted, link->QueueTx(added.data(), c.count));
        EXPECT_EQ(c.startAfter, Inside(*link).m_txStart);
        EXPECT_EQ(c.endAfter, Inside(*link).m_txEnd);
        if (!c.accepted)
        {
            // A refusal must leave the entire area as it was, including bytes outside the pending
            // range.
            EXPECT_EQ(0, std::memcmp(old.data(), Inside(*link).m_txBuffer, old.size()));
            continue;
        }
        // The pending bytes, moved or not, then the new ones.
        const std::uint32_t pending = c.end - c.start;
        // In the compacting row with start 100 and end 32700, the 32600 pending bytes move from
        // offset 100 to 0. The 100 new ones then follow at 32600, which gives the end of 32700.
        EXPECT_EQ(0, std::memcmp(old.data() + c.start,
                                 Inside(*link).m_txBuffer + Inside(*link).m_txStart, pending));
        EXPECT_TRUE(std::equal(added.begin(), added.end(),
                               Inside(*link).m_txBuffer + Inside(*link).m_txStart + pending));
    }
}

TEST(TransferBuffers, ConsumeTxAdvancesOrEmpties)
{
    struct Case
    {
        const char* what;
        std::uint32_t start, end, count;
        std::uint32_t startAfter, endAfter;
    };
    // A count of 0 stands for everything, not for nothing. More than is queued also just empties
    // the queue, where ConsumeRx throws. Once empty, both indices go back to 0, which makes the
    // full area available again.
    const Case cases[] = {
        {"part of the queue", 10, 50, 15, 25, 50},
        {"all but one", 10, 50, 39, 49, 50},
        {"0 empties", 10, 50, 0, 0, 0},
        {"exactly what is queued empties", 10, 50, 40, 0, 0},
        {"more than is queued empties", 10, 50, 41, 0, 0},
        {"anything on an empty queue", 0, 0, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        auto link = NewLink();
        Inside(*link).m_txStart = c.start;
        Inside(*link).m_txEnd = c.end;
        link->ConsumeTx(c.count);
        EXPECT_EQ(c.startAfter, Inside(*link).m_txStart) << c.what;
        EXPECT_EQ(c.endAfter, Inside(*link).m_txEnd) << c.what;
        EXPECT_EQ(c.endAfter - c.startAfter, link->TxPending()) << c.what;
    }
}

TEST(TransferBuffers, ConsumeRxAdvancesEmptiesOrThrows)
{
    struct Case
    {
        const char* what;
        std::uint32_t start, end, count;
        bool throws;
        std::uint32_t startAfter, endAfter;
    };
    // Unlike ConsumeTx, asking for more than is held is an error: 41 of the 40 bytes between 10
    // and 50 throws. A count of 0 empties the area, and does no harm when it is empty already.
    const Case cases[] = {
        {"part of the area", 10, 50, 15, false, 25, 50},
        {"0 empties", 10, 50, 0, false, 0, 0},
        {"exactly what is held empties", 10, 50, 40, false, 0, 0},
        {"one more than is held throws", 10, 50, 41, true, 10, 50},
        {"anything from an empty area throws", 0, 0, 1, true, 0, 0},
        {"0 from an empty area", 0, 0, 0, false, 0, 0},
        {"all of a full area empties", 0, 32767, 32767, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto link = NewLink();
        Inside(*link).m_rxStart = c.start;
        Inside(*link).m_rxEnd = c.end;
        if (c.throws)
        {
            // The thrown value is a plain C string, so it is caught by that type, which also makes
            // its text available for the check.
            try
            {
                link->ConsumeRx(c.count);
                ADD_FAILURE() << "no exception";
            }
            catch (const char* text)
            {
                EXPECT_STREQ("Buffer Underrun Error", text);
            }
        }
        else
        {
            EXPECT_NO_THROW(link->ConsumeRx(c.count));
        }
        // Checked after the throwing rows as well: a refused consume leaves both indices where
        // they were.
        EXPECT_EQ(c.startAfter, Inside(*link).m_rxStart);
        EXPECT_EQ(c.endAfter, Inside(*link).m_rxEnd);
    }
}

TEST(TransferBuffers, ReadRxCopiesAndConsumesOrRefuses)
{
    struct Case
    {
        const char* what;
        std::uint32_t start, end, count;
        bool result;
        std::uint32_t startAfter, endAfter;
    };
    // A count of 0 copies nothing and still empties the area, just as ConsumeRx does with 0. Too
    // large a count gives false here instead of an exception.
    const Case cases[] = {
        {"part of the area", 10, 50, 15, true, 25, 50},
        {"exactly what is held empties", 10, 50, 40, true, 0, 0},
        {"more than is held: false, nothing changes", 10, 50, 41, false, 10, 50},
        {"0 bytes: true and the area is emptied", 10, 50, 0, true, 0, 0},
        {"from an empty area", 0, 0, 1, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto link = NewLink();
        const std::vector<unsigned char> held = Pattern(rs232::kBufferSize, 3);
        std::memcpy(Inside(*link).m_rxBuffer, held.data(), held.size());
        Inside(*link).m_rxStart = c.start;
        Inside(*link).m_rxEnd = c.end;
        // The filler shows whether a refused call wrote to the caller's buffer. Its 64 bytes are
        // more than the largest count in the table, 41.
        std::vector<unsigned char> out(64, 0xEE);

        EXPECT_EQ(c.result, link->ReadRx(out.data(), c.count));
        EXPECT_EQ(c.startAfter, Inside(*link).m_rxStart);
        EXPECT_EQ(c.endAfter, Inside(*link).m_rxEnd);
        if (c.result)
            EXPECT_EQ(0, std::memcmp(held.data() + c.start, out.data(), c.count));
        else
            EXPECT_EQ(std::vector<unsigned char>(64, 0xEE), out);
    }
}

TEST(TransferBuffers, OnAClosedLinkFlushTxAndReceiveReturnFalseAndKeepTheQueue)
{
    auto link = NewLink();
    const std::vector<unsigned char> bytes = Pattern(10);
    // Queueing works without a port; only sending needs one.
    ASSERT_TRUE(link->QueueTx(bytes.data(), 10));

    EXPECT_FALSE(link->FlushTx()); // no box: this test has no toolkit to show one
    EXPECT_EQ(10u, link->TxPending());
    // FlushBeforeReceive is on in a new link, so this covers the queue's path through Receive too.
    EXPECT_FALSE(link->Receive());
    EXPECT_EQ(10u, link->TxPending());
    EXPECT_EQ(0u, Inside(*link).m_rxEnd);
    EXPECT_EQ(PortClosed, link->State());
}

TEST(TransferBuffers, FlushTxOfAnEmptyQueueOnAClosedLinkIsStillFalse)
{
    // On an open link the same call gives true, so it is the state of the port that decides here
    // and not the empty queue.
    auto link = NewLink();
    EXPECT_FALSE(link->FlushTx());
}
