// The dialog file's journal: what an open does with journals found beside the data file (each
// record checked before it is applied), what reaches the disk when, and what happens when the
// repair itself fails.
#include "FaultyFileOps.h"
#include "FileCallLog.h"
#include "StorageSession.h"
#include "TempFolder.h"

#include "storage/Fileblock.h"
#include "storage/Journal.h"
#include "storage/PageCache.h"
#include "storage/Storage.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

using test::Concat;
using test::FileCall;
using test::FileExists;
using test::Le32;
using Bytes = std::vector<unsigned char>;

// Tests what an open does with a journal found beside the data file. The helpers build journal
// records byte by byte: page records tagged with their item count, header records tagged 1000,
// record images tagged 3000, and the end tag 2000. Each test writes them after a leading byte into
// the .DIA file, opens, and checks the .DAT and .IX bytes. FaultyFileOps injects failures and
// drops unflushed writes, and FileCallLog records the order of writes, flushes and truncates. kRow
// is 2 * 1060, where the rows find page 1's bytes in the index file.
constexpr std::size_t kRow = 2120; // two keys of length 8: pages of 62 * 17 + 6 bytes

// Low byte first: Le16(1000) gives E8 03, the two bytes the cut test looks for at offsets 1 and 2
// of the dialog file.
Bytes Le16(int v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
}
// Only the characters, with no terminator. Callers pass exactly 8 characters, the length of both
// keys here.
Bytes Text8(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
// A page record of one item (reference, child, text of 8) of `key`.
Bytes PageRecord(int key, std::int32_t page, std::int32_t leftmost, std::int32_t reference,
                 std::int32_t child, int length = 8) {
    // Layout: tag 1 (the item count), key number, a zero word, reference, child, text length,
    // text, page number and leftmost child. That is 6 + 17 + 8 = 31 bytes, the size TagsOf gives
    // tag 1 at key length 8. The first test shows the page reaching the disk in a different order:
    // count, leftmost, then the item.
    return Concat({Le16(1),
                   Le16(key),
                   Le16(0),
                   Le32(reference),
                   Le32(child),
                   {static_cast<unsigned char>(length)},
                   Text8("      42"),
                   Le32(page),
                   Le32(leftmost)});
}
// 28 bytes: free chain head, free count, allocated pages, page size, root, two zero bytes, entry
// count, and 62. The root sits at offset 16, which the first test reads back from the index file.
// A page of 62 items of 17 bytes plus 6 is the 1060 the valid rows use.
Bytes KeyImage(std::int32_t firstFree, std::int32_t freeCount, std::int32_t allocated, std::int32_t pageSize,
               std::int32_t root, std::int32_t entries) {
    return Concat({Le32(firstFree),
                   Le32(freeCount),
                   Le32(allocated),
                   Le32(pageSize),
                   Le32(root),
                   {0, 0},
                   Le32(entries),
                   Le16(62)});
}
// Also 28 bytes: chain head, free count, allocated records, record length at offset 12 (the field
// the length test patches in the data file), key count, and eight zero bytes. StampedDataImage
// puts the stamp in the last four of those zero bytes.
Bytes DataImage(std::int32_t firstFree, std::int32_t freeCount, std::int32_t allocated, std::int32_t length,
                int keys = 2) {
    return Concat({Le32(firstFree), Le32(freeCount), Le32(allocated), Le32(length), Le32(keys), Bytes(8, 0)});
}
// Tag 1000, index 0 for the data header or a key number, the 28-byte image, and a chain link: 36
// bytes, the size TagsOf skips. The replay rows show a link other than -2 being written into the
// slot the image names first. For example, link -1 with firstFree 1 leaves -1 at kRow, page 1's
// place.
Bytes HeaderRecord(int index, const Bytes& image, std::int32_t link = -2) {
    return Concat({Le16(1000), Le16(index), image, Le32(link)});
}
// How a free journals the first 4 bytes of the record it frees: the data header as the free
// leaves it (the record first on the chain), with those bytes as the slot's chain link.
Bytes RecordWord(std::int32_t record, const std::string& word, std::int32_t firstFree = -1,
                 std::int32_t freeCount = 0) {
    const Bytes bytes = Text8(word);
    // Assembled little-endian. The top byte is widened to unsigned first, so shifting a byte of
    // 0x80 or more by 24 cannot overflow int.
    const std::int32_t link = static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                        static_cast<std::uint32_t>(bytes[3]) << 24);
    // The first header names `record` as chain head with one more free and carries the word as
    // that slot's link; the second is the header before the free. For RecordWord(1, "WXYZ") the
    // replay leaves WXYZ at offset 464 and -1, 0 back at the front of the data file.
    return Concat({HeaderRecord(0, DataImage(record, freeCount + 1, 3, 464), link),
                   HeaderRecord(0, DataImage(firstFree, freeCount, 3, 464))});
}
// The image of a whole record as it was before a rewrite.
Bytes RecordImage(std::int32_t record, unsigned char fill, std::size_t length = 464) {
    // Tag 3000, a zero word, the record number, then `length` bytes. The replay writes them at
    // record * 464, so record 2's image lands at 928.
    return Concat({Le16(3000), Le16(0), Le32(record), Bytes(length, fill)});
}
// TagsOf stops at this tag, and most test journals end with it.
const Bytes kEnd = Le16(2000);
Bytes WithoutTag(const Bytes& record) {
    // Drops the two tag bytes so a caller can put another tag in front, as the row whose first tag
    // is 0 does.
    return Bytes(record.begin() + 2, record.end());
}
// Keeps the first `length` bytes, standing for a record cut off mid-way by a crash.
Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// Each test either runs once on the SetUp files or, when table-driven, calls SetUp again per row
// to rebuild them.
class Journal : public ::testing::Test {
protected:
    // Three records, their numbers in key 1 (one leaf, page 1); key 2 empty.
    void SetUp() override {
        // Records of 464 bytes and two 8-byte keys, the second flagged true. Record n starts at n
        // * 464 because the data header occupies offset 0; the tests read record 2 at 928.
        FbCreate(dat, 464, 2, test::Keys({{8, false}, {8, true}}));
        Open();
        // Keys "       1" to "       3" go into key 1; key 2 stays empty, and the failing-repair
        // test inserts into it.
        for (int n = 1; n <= 3; ++n) {
            std::int32_t record = 0;
            FbAppendRecord(fb, record, test::RecordBytes(464, 'a', n));
            FbInsertKey(fb, 1, record, "       " + std::to_string(n));
        }
        Close();
    }
    // Only a test that ends with fb still open leaves work for TearDown.
    void TearDown() override {
        if (fb) FbClose(fb);
    }
    // The read-only flag is false here; RepairRefusesAReadOnlyFileblock passes true. saveMode
    // chooses whether changes are journaled into the dialog file.
    void Open(bool saveMode = false) { FbOpen(fb, dat, false, false, saveMode, false); }
    void Close() {
        FbClose(fb);
        ASSERT_TRUE(FbOk) << FbErrorCode;
    }
    // The process is gone: nothing more is written.
    void Abandon() {
        // A damaged fileblock's close skips its writes, so the files keep only what had already
        // gone out.
        storage::FileblockOf(fb)->damaged = true;
        FbClose(fb);
    }

    // All three paths share one base name in one folder. That is how the open finds `dia` beside
    // `dat`.
    test::TempFolder folder;
    test::StorageSession session;
    std::string dat = folder.File("zelp.DAT");
    std::string ix = folder.File("zelp.IX");
    std::string dia = folder.File("zelp.DIA");
    // Stays null until an open succeeds; FbOpen writes through the reference.
    Fileblock* fb = nullptr;
};

TEST_F(Journal, AJournalFoundAtOpenIsReplayedAndRemoved) {
    struct Row {
        const char* name;
        Bytes journal;
        std::size_t at; // where the replay leaves `expect`
        bool inIndex;
        Bytes expect;
    };
    // Each row gives one journal, the file (index or data) and offset to read, and the bytes a
    // replay must leave there.
    const Row rows[] = {
        {"a page record and no end tag", PageRecord(1, 1, 0, 42, 0), kRow, true,
         Concat({Le16(1), Le32(0), Le32(42), Le32(0), {8}, Text8("      42")})},
        {"a key header whose page was taken from the free chain",
         Concat({HeaderRecord(1, KeyImage(1, 1, 1, 1060, 0, 0), -1), kEnd}), 0, true,
         KeyImage(1, 1, 1, 1060, 0, 0)},
        {"the slot gets its chain link back before the header",
         HeaderRecord(1, KeyImage(1, 1, 1, 1060, 0, 0), -1), kRow, true, Le32(-1)},
        {"a data header whose record was taken from the free chain",
         Concat({HeaderRecord(0, DataImage(2, 1, 3, 464), -1), kEnd}), 0, false,
         Concat({Le32(2), Le32(1), Le32(3), Le32(464), Le32(2), {0}})},
        {"a record's first word", Concat({RecordWord(1, "WXYZ"), kEnd}), 464, false, Text8("WXYZ")},
        {"a live record's first word of 0", Concat({RecordWord(2, std::string(4, '\0')), kEnd}), 2 * 464,
         false, Bytes(4, 0)},
        {"the header after the word", Concat({RecordWord(1, "WXYZ"), kEnd}), 0, false,
         Concat({Le32(-1), Le32(0), Le32(3), Le32(464), Le32(2), {0}})},
        {"a rewritten record's image", Concat({RecordImage(2, 'Q'), kEnd}), 2 * 464, false, Bytes(464, 'Q')},
        {"records after a cut one are not read",
         Concat({RecordWord(1, "WXYZ"), Cut(PageRecord(1, 1, 0, 42, 0), 9)}), 464, false, Text8("WXYZ")},
        {"a first batch never joined in: its first tag is still 0",
         Concat({Le16(0), WithoutTag(PageRecord(1, 1, 0, 42, 0)), kEnd}), kRow, true, Le16(3)},
    };
    for (const Row& row : rows) {
        // Rebuilds the three-record files, so no row sees another row's replay.
        SetUp();
        // The single leading byte comes before the first tag. A journal at rest is that byte
        // alone, as the save-mode test checks.
        test::WriteWholeFile(dia, Concat({{0}, row.journal}));
        {
            // Intercepts file calls until the block ends.
            test::FaultyFileOps files;
            Open();
            ASSERT_TRUE(FbOk) << row.name << " " << FbErrorCode;
            // What the replay wrote is on the disk before the journal is gone.
            Abandon();
            // Discards what was written but not flushed. The checks below therefore see only
            // flushed bytes, and a replay that removed the journal before flushing its writes
            // would fail them.
            files.DropUnflushedWrites();
        }
        EXPECT_FALSE(FileExists(dia)) << row.name;
        // Key rows read the index file, data rows the data file.
        EXPECT_EQ(test::BytesAt(row.inIndex ? ix : dat, row.at, row.expect.size()), row.expect) << row.name;
        // The repaired files must open again without trouble.
        Open();
        EXPECT_TRUE(FbOk) << row.name << " " << FbErrorCode;
        Close();
    }
    // The freed page and record are handed out again.
    SetUp();
    // Key 1's header says page 1 is free and key 1 is empty; the data header says record 2 heads
    // its free chain.
    test::WriteWholeFile(dia, Concat({{0},
                                      HeaderRecord(1, KeyImage(1, 1, 1, 1060, 0, 0), -1),
                                      HeaderRecord(0, DataImage(2, 1, 3, 464), -1),
                                      kEnd}));
    Open();
    ASSERT_TRUE(FbOk) << FbErrorCode;
    // Record 2 is on the free chain, so two of the three records are live.
    EXPECT_EQ(FbLiveRecordCount(fb), 2);
    std::int32_t record = 0;
    FbAppendRecord(fb, record, test::RecordBytes(464, 'b'));
    // An append takes the chain head.
    EXPECT_EQ(record, 2);
    FbInsertKey(fb, 1, 2, "       2");
    Close();
    // Offset 16 is the root field of the key header image.
    EXPECT_EQ(test::BytesAt(ix, 16, 4), Le32(1)) << "the root is the page from the chain";
}

TEST_F(Journal, ARecordThatCannotBeOneOfThisFileblocksIsARepairThatFailed) {
    struct Row {
        const char* name;
        Bytes record;
    };
    // Each row breaks one rule against the SetUp file: keys 1 and 2, pages 1 up to the allocated
    // count, page size 1060, record length 464, two keys, three records, none free. For example,
    // "root past the pages" names root 2 with one page allocated.
    const Row rows[] = {
        {"page of key 0", PageRecord(0, 1, 0, 42, 0)},
        {"page of key 3", PageRecord(3, 1, 0, 42, 0)},
        {"page 0", PageRecord(1, 0, 0, 42, 0)},
        {"a page a terabyte away", PageRecord(1, 500000000, 0, 42, 0)},
        {"a child outside the file", PageRecord(1, 1, 500, 42, 500)},
        {"a text longer than the key", PageRecord(1, 1, 0, 42, 0, 9)},
        {"leaf and inner children mixed", PageRecord(1, 1, 0, 42, 1)},
        {"header of key 3", HeaderRecord(3, KeyImage(-1, 0, 1, 1060, 1, 3))},
        {"another page size", HeaderRecord(1, KeyImage(-1, 0, 1, 1000, 1, 3))},
        {"pages past the file", HeaderRecord(1, KeyImage(-1, 0, 500, 1060, 1, 3))},
        {"root past the pages", HeaderRecord(1, KeyImage(-1, 0, 1, 1060, 2, 3))},
        {"entries without a root", HeaderRecord(1, KeyImage(-1, 0, 1, 1060, 0, 3))},
        {"free count without a chain", HeaderRecord(1, KeyImage(-1, 1, 1, 1060, 1, 3))},
        {"a chain link without a free slot", HeaderRecord(1, KeyImage(-1, 0, 1, 1060, 1, 3), 1)},
        {"a chain link to itself", HeaderRecord(1, KeyImage(1, 1, 1, 1060, 0, 0), 1)},
        {"another record length", HeaderRecord(0, DataImage(-1, 0, 3, 400))},
        {"another number of keys", HeaderRecord(0, DataImage(-1, 0, 3, 464, 1))},
        {"records past the file", HeaderRecord(0, DataImage(-1, 0, 1000, 464))},
        // Another data file's journals, the file's header (3 records, none free) no state of theirs.
        {"an append two records short of the file's", HeaderRecord(0, DataImage(-1, 0, 1, 464))},
        {"a free from a chain the file does not have",
         Concat({HeaderRecord(0, DataImage(2, 2, 3, 464), 0), HeaderRecord(0, DataImage(1, 1, 3, 464))})},
        {"a rewrite of a file of one record less",
         Concat({HeaderRecord(0, DataImage(-1, 0, 2, 464)), RecordImage(2, 'Q')})},
        {"word of record 0", RecordWord(0, "WXYZ")},
        {"word past the records", RecordWord(4, "WXYZ")},
        {"image of record 0", RecordImage(0, 'Q')},
        {"image past the records", RecordImage(4, 'Q')},
        {"a record image cut short", Cut(RecordImage(3, 'Q'), 100)},
        {"a record image longer than the records", RecordImage(3, 'Q', 466)},
        {"tag 0 after a record", Concat({HeaderRecord(0, DataImage(-1, 0, 3, 464)), Le16(0)})},
        {"tag 1001", Concat({Le16(1001), Le16(0), Le32(1), Text8("WXYZ")})},
        {"tag 5000", Le16(5000)},
    };
    // Nothing may change, so every row compares against these bytes, and SetUp is not repeated.
    const Bytes dataBefore = test::ReadWholeFile(dat);
    const Bytes indexBefore = test::ReadWholeFile(ix);
    for (const Row& row : rows) {
        // Leading byte, the bad record, then a proper end tag, so the bad record is the only
        // reason to refuse.
        const Bytes journal = Concat({{0}, row.record, kEnd});
        test::WriteWholeFile(dia, journal);
        Open();
        // The whole journal is refused and no fileblock comes back.
        EXPECT_EQ(FbErrorCode, fberr::kRepairFailed) << row.name;
        EXPECT_EQ(fb, nullptr) << row.name;
        // Byte for byte the same, so a later open can try the same repair again.
        EXPECT_EQ(test::ReadWholeFile(dia), journal) << row.name << ": kept for another try";
        EXPECT_EQ(test::ReadWholeFile(dat), dataBefore) << row.name;
        EXPECT_EQ(test::ReadWholeFile(ix), indexBefore) << row.name;
        if (fb) Close();
    }
}

// A rewrite of record 2 cut by a crash (its first 200 bytes new) leaves the record's old
// bytes in the journal. A record length in the data header that is not the file's must not
// steer the replay: the open fails and writes nothing, and once the header is put right the
// journal brings the record back whole.
TEST_F(Journal, ARecordLengthThatIsNotTheFilesNeverSteersTheReplay) {
    struct Row {
        std::int32_t length;
        std::int32_t code;
    };
    const Row rows[] = {
        {0, fberr::kFileDefect},     {-1, fberr::kFileDefect},    {-464, fberr::kFileDefect},
        {8, fberr::kFileDefect},     {21, fberr::kFileDefect},    {465, fberr::kRepairFailed},
        {928, fberr::kRepairFailed}, {462, fberr::kRepairFailed}, {466, fberr::kRepairFailed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        SetUp();
        // Record 2's bytes before the rewrite; the journal carries them as its image.
        const Bytes old = test::BytesAt(dat, 2 * 464, 464);
        // The first 200 bytes are new, as a rewrite cut by a crash would leave them.
        test::PatchFile(dat, 2 * 464, Bytes(200, 'N'));
        // Offset 12 holds the record length in the data header.
        test::PatchFile(dat, 12, Le32(row.length));
        const Bytes journal = Concat({{0}, Concat({Le16(3000), Le16(0), Le32(2), old}), kEnd});
        test::WriteWholeFile(dia, journal);
        const Bytes data = test::ReadWholeFile(dat);
        // Neither a save-mode nor a normal open may replay or write anything.
        for (bool saveMode : {true, false}) {
            Open(saveMode);
            // Zero, negative lengths and lengths up to 21 are refused as a file defect; lengths
            // near 464 but not equal fail the repair.
            EXPECT_EQ(FbErrorCode, row.code);
            EXPECT_EQ(fb, nullptr);
            EXPECT_EQ(test::ReadWholeFile(dat), data);
            EXPECT_EQ(test::ReadWholeFile(dia), journal);
        }
        // With 464 back, a save-mode open replays the image and record 2 reads back whole.
        test::PatchFile(dat, 12, Le32(464));
        Open(true);
        ASSERT_TRUE(FbOk) << FbErrorCode;
        Bytes record(464);
        FbReadRecord(fb, 2, record);
        EXPECT_EQ(record, old);
        Close();
    }
}

TEST_F(Journal, EachPageIsJournaledOnceHoweverManyAChangeTouches) {
    Open(true);
    ASSERT_TRUE(FbOk);
    storage::PageBufferNode* node = storage::FetchPage(*storage::FileblockOf(fb), 1, 1);
    ASSERT_NE(node, nullptr);
    // Starts a step so the journaling below belongs to one change.
    storage::BeginJournalStep(*storage::FileblockOf(fb));
    // Copied before the loop rewrites its page number, so it can be restored at the end.
    const storage::PageBufferNode original = *node;
    // A journal begins with the data header's record; after it 346 records of a page of 3 items
    // end the batch at 1 + 36 + 346 * 65 = 22527, the last byte of a sector: the batch repeats a
    // record (its first) to end elsewhere.
    const std::size_t headerRecord = 36;
    // 65 bytes for a page of 3 items: 6 + 3 * 17 + 8.
    const std::size_t pageRecord = 6 + 3 * 17 + 8;
    const std::int32_t pages = 346;
    // The second round passes the same 346 page numbers again, and pending must not grow.
    for (int round = 0; round < 2; ++round) {
        for (std::int32_t page = 1; page <= pages; ++page) {
            node->page = page;
            storage::JournalPage(*storage::FileblockOf(fb), *node);
        }
    }
    // Only page records are pending; the data header record is added when the journal is flushed.
    EXPECT_EQ(storage::FileblockOf(fb)->journal.pending.size(), pages * pageRecord);
    storage::FlushJournal(*storage::FileblockOf(fb));
    ASSERT_TRUE(FbOk);
    // 36 + 346 * 65 = 22526 bytes, so the batch would end at 1 + 22526 = 22527.
    const std::size_t batch = headerRecord + pages * pageRecord;
    // 1 + 22526 + 36 = 22563: the repeated header record moves the end off that last byte.
    EXPECT_EQ(storage::FileblockOf(fb)->journal.end, static_cast<std::int64_t>(1 + batch + headerRecord));
    // The repeat is the batch's first record, byte for byte.
    EXPECT_EQ(test::BytesAt(dia, 1 + batch, headerRecord), test::BytesAt(dia, 1, headerRecord));
    storage::BeginJournalStep(*storage::FileblockOf(fb));
    // A new step and a reset drop the journal state built up above.
    storage::ResetDialog(*storage::FileblockOf(fb));
    *node = original;
    // The node is given its own page and mark back, so the close does not act on the page number
    // 346 the loop left in it.
    node->journaled = false;
    Close();
}

TEST_F(Journal, FlushingOneFileblocksJournalKeepsTheOthersMarks) {
    // A second data file with one key; the insert gives it a page 1 to fetch.
    const std::string other = folder.File("other.DAT");
    FbCreate(other, 464, 1, test::Keys({{8, false}}));
    Fileblock* second = nullptr;
    FbOpen(second, other, false, false, true, false);
    FbInsertKey(second, 1, 1, "       1");
    Open(true);
    ASSERT_TRUE(FbOk);
    storage::PageBufferNode* mine = storage::FetchPage(*storage::FileblockOf(fb), 1, 1);
    storage::PageBufferNode* theirs = storage::FetchPage(*storage::FileblockOf(second), 1, 1);
    ASSERT_TRUE(mine && theirs);
    storage::BeginJournalStep(*storage::FileblockOf(fb));
    storage::BeginJournalStep(*storage::FileblockOf(second));
    storage::JournalPage(*storage::FileblockOf(fb), *mine);
    storage::JournalPage(*storage::FileblockOf(second), *theirs);
    // Only fb's journal is flushed.
    storage::FlushJournal(*storage::FileblockOf(fb));
    ASSERT_TRUE(FbOk);
    // Its before-image is on the disk, so its mark is cleared.
    EXPECT_FALSE(mine->journaled);
    EXPECT_TRUE(theirs->journaled) << "its before-image is not on the disk yet";
    storage::ResetDialog(*storage::FileblockOf(fb));
    // Resetting the second fileblock's dialog clears the mark that flushing fb left alone.
    storage::ResetDialog(*storage::FileblockOf(second));
    EXPECT_FALSE(theirs->journaled);
    Close();
    FbClose(second);
}

TEST_F(Journal, ARepairThatFailsLeavesTheJournalForTheNextOpen) {
    Open(true);
    ASSERT_TRUE(FbOk);
    {
        test::FaultyFileOps files;
        // The change's pages cannot be written, nor can the replay put them back.
        files.FailAll(FileCall::Write, platform::win32::kIoDevice, ".IX");
        FbInsertKey(fb, 2, 1, "       9");
        EXPECT_EQ(FbErrorCode, fberr::kRepairFailed);
        // The faults are gone, but the fileblock still takes no changes after a failed repair.
        files.Clear();
        FbInsertKey(fb, 2, 2, "       9");
        EXPECT_EQ(FbErrorCode, fberr::kReadOnlyFileblock) << "no more changes";
        std::int32_t reference = 0;
        FbFindKey(fb, 1, reference, "       2");
        EXPECT_EQ(reference, 2) << "reading goes on";
        Close();
    }
    // More than the leading byte and a tag remain, so the journal survived the close.
    EXPECT_GT(test::ReadWholeFile(dia).size(), 3u);
    // A normal open replays it, which undoes the insert.
    Open();
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_FALSE(FileExists(dia));
    std::int32_t reference = 0;
    FbFindKey(fb, 2, reference, "       9");
    EXPECT_EQ(FbErrorCode, fberr::kNoMatchingKey);
    Close();
}

TEST_F(Journal, TheFolderReachesTheDiskWhenTheDialogFileComesAndGoes) {
    test::FaultyFileOps files;
    // The count is taken just before each open, so earlier calls do not matter.
    int before = files.Count(FileCall::FlushFolder);
    Open(true);
    // The save-mode open creates the dialog file.
    EXPECT_EQ(files.Count(FileCall::FlushFolder), before + 1) << "created";
    Close();
    before = files.Count(FileCall::FlushFolder);
    // The save-mode close left the dialog file, and this normal open deletes it.
    Open();
    EXPECT_EQ(files.Count(FileCall::FlushFolder), before + 1) << "deleted";
    EXPECT_FALSE(FileExists(dia));
    Close();
}

TEST_F(Journal, RepairRefusesAReadOnlyFileblock) {
    // The second argument true makes the open read-only.
    FbOpen(fb, dat, true, false, false, false);
    ASSERT_TRUE(FbOk);
    storage::RepairFileblock(*storage::FileblockOf(fb));
    EXPECT_EQ(FbErrorCode, fberr::kNoRepairReadOnly);
    Close();
}

} // namespace

namespace {

// A save-mode close leaves the dialog file behind. A read-only open must still succeed beside it,
// see the change, and delete nothing.
TEST_F(Journal, AJournalEmptiedBySaveModeLetsAReadOnlyOpenIn) {
    Open(true);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    // The reference 4 names no record; only the key insert matters here.
    FbInsertKey(fb, 1, 4, "       4");
    ASSERT_TRUE(FbOk) << FbErrorCode;
    Close();
    ASSERT_TRUE(FileExists(dia)) << "save mode keeps its dialog file";
    FbOpen(fb, dat, true, false, false, false);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    std::int32_t reference = 0;
    FbFindKey(fb, 1, reference, "       4");
    EXPECT_EQ(reference, 4);
    Close();
    EXPECT_TRUE(FileExists(dia)) << "a read-only open deletes nothing";
}

// A data header image as this build journals it: the header, then the session stamp at the
// offset it has in the data file.
Bytes StampedDataImage(std::int32_t firstFree, std::int32_t freeCount, std::int32_t allocated,
                       std::uint32_t stamp) {
    // 20 bytes of counters and length, four zero bytes, then the stamp at image offset 24,
    // matching data file offset 24. That is 28 bytes, as in DataImage.
    return Concat({Le32(firstFree), Le32(freeCount), Le32(allocated), Le32(464), Le32(2), Bytes(4, 0),
                   Le32(static_cast<std::int32_t>(stamp))});
}

// Whether a journal is this data file's is one rule for the open and for the reindex (which
// FbCheckJournal asks for the program): it is put back by both or by neither. A journal of
// another session (a copy of the files put back from before it) is refused even where the
// counters cannot tell.
TEST_F(Journal, AJournalIsPutBackByTheOpenAndTheReindexAlikeOrByNeither) {
    // Two different nonzero stamps: one for the file, one for a foreign session.
    constexpr std::uint32_t kFile = 0x5A5A1234, kOther = 0x0BADF00D;
    const Bytes rewrite2 = RecordImage(2, 'Q');
    struct Row {
        const char* name;
        std::uint32_t fileStamp;
        Bytes journal;
        bool putBack;
    };
    // A file stamp of 0 stands for an older build. Its unstamped journals pass only if their
    // counters equal the file's (-1, 0, 3). Stamped journals pass only if the stamp is the file's,
    // and a free mixing two stamps is refused.
    const Row rows[] = {
        {"an older build's journal of this file's counters", 0,
         Concat({HeaderRecord(0, DataImage(-1, 0, 3, 464)), rewrite2}), true},
        {"an older build's journal of other counters of the same count", 0,
         Concat({HeaderRecord(0, DataImage(2, 1, 3, 464)), rewrite2}), false},
        {"this session's journal", kFile,
         Concat({HeaderRecord(0, StampedDataImage(-1, 0, 3, kFile)), rewrite2}), true},
        {"another session's journal of the same counters", kFile,
         Concat({HeaderRecord(0, StampedDataImage(-1, 0, 3, kOther)), rewrite2}), false},
        {"a session's journal beside a file of an older build", 0,
         Concat({HeaderRecord(0, StampedDataImage(-1, 0, 3, kOther)), rewrite2}), false},
        {"a free's images of two sessions", kFile,
         Concat({HeaderRecord(0, StampedDataImage(2, 1, 3, kFile), 0),
                 HeaderRecord(0, StampedDataImage(-1, 0, 3, kOther))}),
         false},
        {"this session's change of a key", kFile,
         Concat({HeaderRecord(0, StampedDataImage(-1, 0, 3, kFile)), PageRecord(1, 1, 0, 42, 0)}), true},
        {"another session's change of a key", kFile,
         Concat({HeaderRecord(0, StampedDataImage(-1, 0, 3, kOther)), PageRecord(1, 1, 0, 42, 0)}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // Puts the row's stamp into the data file at the field the journal image carries.
        test::PatchFile(dat, 24, Le32(static_cast<std::int32_t>(row.fileStamp)));
        const Bytes journal = Concat({{0}, row.journal, kEnd});
        test::WriteWholeFile(dia, journal);
        const Bytes data = test::ReadWholeFile(dat);
        const Bytes index = test::ReadWholeFile(ix);
        // The check gives its verdict before the open and must agree with what the open does.
        EXPECT_EQ(FbCheckJournal(dat, 464, 2, test::Keys({{8, false}, {8, true}})),
                  row.putBack ? TLeftoverJournal::Replayable : TLeftoverJournal::Unusable);
        Open();
        if (row.putBack) {
            ASSERT_TRUE(FbOk) << FbErrorCode;
            EXPECT_FALSE(FileExists(dia));
            // At least one file was rewritten by the replay.
            EXPECT_TRUE(test::ReadWholeFile(dat) != data || test::ReadWholeFile(ix) != index);
            EXPECT_EQ(test::BytesAt(dat, 24, 4), Bytes(4, 0)) << "the spent journal's stamp goes with it";
            Close();
            continue;
        }
        // A refused journal leaves all three files as they were.
        EXPECT_EQ(FbErrorCode, fberr::kRepairFailed);
        EXPECT_EQ(fb, nullptr);
        if (fb) Close();
        EXPECT_EQ(test::ReadWholeFile(dat), data);
        EXPECT_EQ(test::ReadWholeFile(ix), index);
        EXPECT_EQ(test::ReadWholeFile(dia), journal);
    }
}

// A save-mode session that changes nothing writes nothing. Its first change puts a new stamp
// into the data header record, on the disk before the session's first journal, and every journal
// of the session begins with the data header carrying it; a clean close takes it away again, so
// that a file at rest holds its header and zeros in record 0. Other opens write no stamp.
// A stamp the disk refuses fails its change as undone; the next change of the session tries
// again, so no journal of it goes out without the stamp.
TEST_F(Journal, AStampThatCannotBeWrittenFailsItsChangeAndTheNextChangeStampsTheSession) {
    struct Change {
        const char* name;
        std::function<void()> run;
        std::int32_t undoneCode;
    };
    // Each change is paired with the code it reports when undone.
    const std::vector<Change> changes = {
        {"an append",
         [&] {
             std::int32_t n = 0;
             FbAppendRecord(fb, n, test::RecordBytes(464, 'c'));
         },
         fberr::kSaveModeAppendUndone},
        {"a rewrite", [&] { FbWriteRecord(fb, 1, test::RecordBytes(464, 'd')); },
         fberr::kSaveModeWriteUndone},
        {"a free", [&] { FbFreeRecord(fb, 3); }, fberr::kSaveModeFreeUndone},
        {"a key's insert", [&] { FbInsertKey(fb, 2, 1, "       1"); }, fberr::kSaveModeInsertUndone},
        {"a key's removal", [&] { FbRemoveKey(fb, 1, 2, "       2"); }, fberr::kSaveModeRemoveUndone},
    };
    // Changes pile up across iterations; only the session is new each time.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Open(true);
        ASSERT_TRUE(FbOk);
        const Bytes before = test::ReadWholeFile(dat);
        {
            test::FaultyFileOps files;
            // A disk-full write on the data file during the change.
            files.FailNth(FileCall::Write, 1, platform::win32::kDiskFull, ".DAT");
            change.run();
            EXPECT_FALSE(FbOk);
            EXPECT_EQ(FbErrorCode, change.undoneCode);
        }
        // The undone change left no trace in the data file.
        EXPECT_EQ(test::ReadWholeFile(dat), before);
        // The same session retries and now writes its stamp.
        change.run();
        ASSERT_TRUE(FbOk) << FbErrorCode;
        EXPECT_NE(test::BytesAt(dat, 24, 4), Bytes(4, 0));
        Close();
    }
}

TEST_F(Journal, ASaveModeSessionStampsItsFirstChangeAndItsCleanCloseTakesTheStampAway) {
    // The stamp field at offset 24.
    const auto stampOnDisk = [&] { return test::BytesAt(dat, 24, 4); };
    // At rest, everything after the header's first 21 bytes is zero.
    const auto headerRecordAtRest = [&] {
        const Bytes header = test::BytesAt(dat, 0, 464);
        EXPECT_EQ(Bytes(header.begin() + 21, header.end()), Bytes(464 - 21, 0));
    };
    // A save-mode session leaves a dialog file, so `before` below has one to compare.
    Open(true);
    Close();
    for (const bool saveMode : {true, false}) {
        SCOPED_TRACE(saveMode ? "save mode, nothing changed" : "normal mode, nothing changed");
        const std::map<std::string, Bytes> before = {
            {dat, test::ReadWholeFile(dat)}, {ix, test::ReadWholeFile(ix)}, {dia, test::ReadWholeFile(dia)}};
        // Records every file call while in scope.
        test::FileCallLog log;
        Open(saveMode);
        ASSERT_TRUE(FbOk) << FbErrorCode;
        for (std::int32_t n = 1; n <= 3; ++n) {
            Bytes record(464);
            FbReadRecord(fb, n, record);
        }
        std::int32_t reference = 0;
        FbFindKey(fb, 1, reference, "       2");
        EXPECT_EQ(reference, 2);
        Close();
        // A normal-mode close writes the header and the index again, the same bytes, and its
        // open removes the dialog file it finds.
        if (saveMode) {
            // In save mode, any logged call counts as a failure.
            for (const test::FileCallLog::Entry& e : log.entries)
                ADD_FAILURE() << "written: " << e.path << " at " << e.offset;
        }
        for (const auto& [path, bytes] : before) {
            // The normal open deletes the dialog file, so it is not compared.
            if (!saveMode && path == dia) continue;
            EXPECT_EQ(test::ReadWholeFile(path), bytes) << path;
        }
    }

    struct Change {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Change> changes = {
        {"an append",
         [&] {
             std::int32_t n = 0;
             FbAppendRecord(fb, n, test::RecordBytes(464, 'c'));
         }},
        {"a rewrite", [&] { FbWriteRecord(fb, 1, test::RecordBytes(464, 'd')); }},
        {"a free", [&] { FbFreeRecord(fb, 3); }},
        {"a key's insert", [&] { FbInsertKey(fb, 2, 1, "       1"); }},
        {"a key's removal", [&] { FbRemoveKey(fb, 1, 2, "       2"); }},
    };
    // The previous session's stamp; each new one must differ.
    Bytes previous;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::vector<test::FileCallLog::Entry> entries;
        Bytes stamp;
        {
            test::FileCallLog log;
            Open(true);
            ASSERT_TRUE(FbOk);
            change.run();
            ASSERT_TRUE(FbOk) << FbErrorCode;
            stamp = stampOnDisk();
            Close();
            entries = log.entries;
        }
        EXPECT_NE(stamp, Bytes(4, 0));
        EXPECT_NE(stamp, previous) << "each session its own";
        previous = stamp;
        // entries.size() means not found; each index takes only its first match.
        std::size_t stampWrite = entries.size(), dataFlush = entries.size(), journalWrite = entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const test::FileCallLog::Entry& e = entries[i];
            if (e.path == dat && e.kind == test::FileCallLog::Kind::Write && e.offset == 24 &&
                stampWrite == entries.size())
                stampWrite = i;
            // The first data-file flush after the stamp write, the one that puts the stamp on the
            // disk.
            if (e.path == dat && e.kind == test::FileCallLog::Kind::Flush && stampWrite < i &&
                dataFlush == entries.size())
                dataFlush = i;
            // Writes of two bytes or fewer only put a tag; the first longer write is the batch.
            if (e.path == dia && e.kind == test::FileCallLog::Kind::Write && e.bytes.size() > 2 &&
                journalWrite == entries.size())
                journalWrite = i;
        }
        ASSERT_LT(journalWrite, entries.size());
        EXPECT_LT(stampWrite, dataFlush);
        EXPECT_LT(dataFlush, journalWrite);
        EXPECT_EQ(entries[stampWrite].bytes, stamp);
        // The first batch: an end tag in the place of its first tag, then the data header record.
        const Bytes& batch = entries[journalWrite].bytes;
        ASSERT_GE(batch.size(), 36u);
        EXPECT_EQ(entries[journalWrite].offset, 1);
        EXPECT_EQ(Bytes(batch.begin() + 2, batch.begin() + 4), Le16(0)) << "the data header";
        // The image starts at batch offset 4, so the stamp sits at 4 + 24 = 28.
        EXPECT_EQ(Bytes(batch.begin() + 28, batch.begin() + 32), stamp);
        // The stamp goes only after the journal: the dialog file is empty by then.
        const auto dialogEmptied = std::find_if(entries.rbegin(), entries.rend(), [&](const auto& e) {
            return e.path == dia && e.kind == test::FileCallLog::Kind::Truncate;
        });
        // The last write to the stamp field, which clears it.
        const auto stampCleared = std::find_if(entries.rbegin(), entries.rend(), [&](const auto& e) {
            return e.path == dat && e.kind == test::FileCallLog::Kind::Write && e.offset == 24;
        });
        ASSERT_NE(stampCleared, entries.rend());
        EXPECT_EQ(stampCleared->bytes, Bytes(4, 0));
        // A reverse iterator's base() points one past its element, so comparing bases compares
        // positions in the forward log: the clear must come after that truncate.
        EXPECT_GT(stampCleared.base(), dialogEmptied.base()) << "cleared before the journal was spent";
        // A journal spent by a clean close leaves only the leading byte.
        EXPECT_EQ(test::ReadWholeFile(dia), Bytes{0});
        headerRecordAtRest();
    }

    // A normal-mode change journals nothing and stamps nothing.
    {
        // The log covers a whole normal-mode session with one append.
        test::FileCallLog log;
        Open();
        std::int32_t n = 0;
        FbAppendRecord(fb, n, test::RecordBytes(464, 'e'));
        ASSERT_TRUE(FbOk) << FbErrorCode;
        Close();
        for (const test::FileCallLog::Entry& e : log.entries)
            EXPECT_FALSE(e.path == dat && e.offset == 24 && e.kind == test::FileCallLog::Kind::Write);
        headerRecordAtRest();
    }
}

TEST_F(Journal, RecordsTooShortForAStampAreJournaledWithoutOne) {
    // Both lengths are under 28, too short to hold four bytes at offset 24.
    for (const std::int32_t length : {22, 27}) {
        SCOPED_TRACE(length);
        // Replaces the fixture's file with one whose records are `length` bytes.
        FbCreate(dat, length, 2, test::Keys({{8, false}, {8, true}}));
        Open(true);
        ASSERT_TRUE(FbOk) << FbErrorCode;
        std::int32_t record = 0;
        FbAppendRecord(fb, record, test::RecordBytes(static_cast<std::size_t>(length), 'e'));
        FbInsertKey(fb, 1, record, "       1");
        ASSERT_TRUE(FbOk) << FbErrorCode;
        Close();
        // Bytes from 21 to the end of record 0 are zero after a clean close.
        EXPECT_EQ(test::BytesAt(dat, 21, static_cast<std::size_t>(length) - 21),
                  Bytes(static_cast<std::size_t>(length) - 21, 0));
        Open(true);
        EXPECT_TRUE(FbOk) << FbErrorCode;
        EXPECT_EQ(FbLiveRecordCount(fb), 1);
        Close();
    }
}

} // namespace

namespace {

// The tags of a journal, walked record by record as a replay reads them.
std::vector<int> TagsOf(const Bytes& journal, int keyLength) {
    std::vector<int> tags;
    // Starts past the leading byte and stops when fewer than two bytes remain for a tag.
    for (std::size_t at = 1; at + 2 <= journal.size();) {
        const int tag = journal[at] | journal[at + 1] << 8;
        tags.push_back(tag);
        if (tag == 2000) break;
        // 36 bytes for a header record. Any other tag, 3000 included, is taken as an item count:
        // tag 3 at key length 8 gives 6 + 3 * 17 + 8 = 65.
        at += tag == 1000 ? 36 : 6 + static_cast<std::size_t>(tag) * (keyLength + 9) + 8;
    }
    return tags;
}

TEST_F(Journal, AFreeCutAtEveryByteOfTheDialogFileLeavesTheStateBeforeOrAfterIt) {
    // The starting state each cut is built from; the data file's bytes are added after the open.
    std::map<std::string, Bytes> before = {{ix, test::ReadWholeFile(ix)}, {dia, Bytes{0}}};
    test::WriteWholeFile(dia, Bytes{0});
    std::vector<test::FileCallLog::Entry> entries;
    {
        test::FileCallLog log;
        Open(true);
        ASSERT_TRUE(FbOk);
        // With the session's stamp, on the disk before the free begins.
        before[dat] = test::ReadWholeFile(dat);
        // Clearing the log here keeps only the free's calls.
        log.entries.clear();
        FbFreeRecord(fb, 2);
        ASSERT_TRUE(FbOk) << FbErrorCode;
        entries = log.entries;
        // Abandoning the session keeps the close from adding calls.
        Abandon();
    }
    EXPECT_EQ(test::ReadWholeFile(dia), Bytes{0}) << "at rest after the free";

    // Counts every state opened, to prove the loop covered many.
    std::size_t states = 0;
    bool journalSeen = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Flushes change no bytes in this model of the files.
        if (entries[i].kind == test::FileCallLog::Kind::Flush) continue;
        const bool dialog = entries[i].path == dia;
        // A cut splits a write of the dialog file anywhere but inside the tag it begins with:
        // two bytes within one sector reach the disk together.
        const std::size_t size = entries[i].bytes.size();
        // Cut 0 is the state before this write. A dialog write is cut anywhere from byte 2 to its
        // end; other writes land whole or not at all.
        std::vector<std::size_t> cuts = {0};
        for (std::size_t c = dialog ? 2 : size; c <= size; ++c)
            cuts.push_back(c);
        for (std::size_t c : cuts) {
            std::map<std::string, Bytes> files = before;
            // Every earlier write lands whole.
            for (std::size_t j = 0; j < i; ++j)
                test::ApplyEntry(files[entries[j].path], entries[j], entries[j].bytes.size());
            test::ApplyEntry(files[entries[i].path], entries[i], c);
            // Bytes 1 and 2 reading E8 03 mean tag 1000 heads the journal.
            if (files[dia].size() > 3 && files[dia][1] == 0xE8 && files[dia][2] == 0x03) {
                journalSeen = true;
                // Every tag reached must be a header, the end, or a page of 1 to 62 items.
                for (int tag : TagsOf(files[dia], 8))
                    EXPECT_TRUE(tag == 1000 || tag == 2000 || (tag >= 1 && tag <= 62)) << tag;
            }
            // Puts this state on the disk for the open.
            for (const auto& [path, bytes] : files)
                test::WriteWholeFile(path, bytes);
            SCOPED_TRACE("write " + std::to_string(i) + " cut at " + std::to_string(c));
            ++states;
            // A normal open must replay the journal or ignore it, and either way succeed.
            Open();
            ASSERT_TRUE(FbOk) << FbErrorCode;
            const std::int32_t live = FbLiveRecordCount(fb);
            // Three live records is the state before the free, two the state after.
            ASSERT_TRUE(live == 3 || live == 2) << live;
            for (std::int32_t n = 1; n <= 3; ++n) {
                // Record 2 is skipped when it was freed.
                if (n == 2 && live == 2) continue;
                Bytes record(464);
                FbReadRecord(fb, n, record);
                EXPECT_EQ(record, test::RecordBytes(464, 'a', n)) << n;
            }
            // After the free, record 2 heads the chain, so an append takes it.
            if (live == 2) {
                std::int32_t n = 0;
                FbAppendRecord(fb, n, test::RecordBytes(464, 'b'));
                EXPECT_EQ(n, 2) << "record 2 heads the chain";
            }
            Close();
        }
    }
    // At least one state must have held a journal to walk.
    EXPECT_TRUE(journalSeen);
    EXPECT_GT(states, 20u);
}

} // namespace
