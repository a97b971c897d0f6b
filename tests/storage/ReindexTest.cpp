// FbReindex against data files written as bytes at offsets: the keys, the free chain, the
// header and the dialog file it leaves; its refusals, which change nothing; files it never
// writes through; and failures part-way, after which the records are all still there.
#include "CrashDisk.h"
#include "FaultyFileOps.h"
#include "StorageSession.h"
#include "TempFolder.h"

#include "storage/Storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using test::Concat;
using test::FileCall;
using test::Le32;
using test::ReadWholeFile;

// Record length of every file built here; the header fills one slot of this length, so record n
// starts at byte n * kLength and a file of n records is (n + 1) * kLength bytes long.
constexpr std::int32_t kLength = 32;
constexpr std::size_t kGroupAt = 5; // a live record's group: the text of its key 2 entry

// A record: chain word 0 (live) or the stale link of a freed record, a group letter, filler.
Bytes Record(std::int32_t chainWord, char group) {
    // The bytes past the group keep the 0x5A filler, so a changed or torn record differs from a
    // copy taken before the run.
    Bytes bytes(kLength, 0x5A);
    const Bytes word = Le32(chainWord);
    std::copy(word.begin(), word.end(), bytes.begin());
    bytes[4] = 0;
    bytes[kGroupAt] = static_cast<unsigned char>(group);
    return bytes;
}

// Lays the header out as little-endian words: first free record at byte 0, free count at 4,
// records allocated at 8, record length at 12, number of keys at 16 and the in-use mark at 20,
// zero-padded to one record slot.
Bytes Header(std::int32_t firstFree, std::int32_t freeCount, std::int32_t allocated,
             std::int32_t recordLength, std::uint8_t keys, std::uint8_t inUse) {
    Bytes header = Concat({Le32(firstFree), Le32(freeCount), Le32(allocated), Le32(recordLength),
                           Bytes{keys, 0, 0, 0}, Bytes{inUse}});
    header.resize(kLength, 0);
    return header;
}

// Live: chain word 0; key 1 the record number, key 2 its group.
class GroupPlan : public FbReindexPlan {
public:
    // Notes each record number passed in, so a test can check that every record, freed ones
    // included, was shown in order.
    void Examine(std::int32_t record, std::span<const unsigned char> bytes) override {
        examined.push_back(record);
        (void)bytes;
    }
    // Keeps the first number the reindex offers for new records; the additions returned are then
    // written from that number on.
    std::vector<Bytes> Additions(std::int32_t first) override {
        firstAdded = first;
        return additions;
    }
    bool Entries(std::int32_t record, std::span<unsigned char> bytes,
                 std::vector<std::string>& keys) override {
        // A nonzero chain word marks a freed record, which gets no key entries.
        if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0) return false;
        // The hook may edit the record in place; the additions test checks that such an edit
        // reaches the data file and its key.
        if (change) change(record, bytes);
        // Key 1 defaults to "r" plus the record number, which differs for each record; keyOne
        // replaces it, either to force one text twice or to pad numbers so text order follows
        // record order.
        keys = {keyOne ? keyOne(record) : "r" + std::to_string(record),
                std::string(1, static_cast<char>(bytes[kGroupAt]))};
        return true;
    }

    std::vector<std::int32_t> examined;
    std::int32_t firstAdded = 0;
    std::vector<Bytes> additions;
    std::function<void(std::int32_t, std::span<unsigned char>)> change;
    std::function<std::string(std::int32_t)> keyOne;
};

// Fixture: a temporary folder holding zelp.DAT, zelp.IX and zelp.DIA, a storage session, and the
// counts that FbReindex fills in.
class Reindex : public ::testing::Test {
public:
    // Records 1..6: 1 a, 2 freed, 3 b, 4 a, 5 freed, 6 b; the header stale and in use, the
    // index garbage, the dialog file a journal of an index page (of the old index: it never
    // reaches the new one).
    void WriteFiles() {
        // The free count 9 and allocated 3 don't match the six records, so the checks after a run
        // show the reindex recomputed them; only the chain head 2 is right.
        Bytes data = Header(2, 9, 3, kLength, 2, 1);
        // Freed record 2 links to 5 and record 5 ends the chain with -1, so the free chain is 2 ->
        // 5.
        for (const Bytes& record : {Record(0, 'a'), Record(5, '?'), Record(0, 'b'), Record(0, 'a'),
                                    Record(-1, '?'), Record(0, 'b')})
            data.insert(data.end(), record.begin(), record.end());
        Write(dat, data);
        Write(ix, Bytes(100, 0xC3));
        Write(dia, Concat({Bytes{0}, Bytes{1, 0}, Bytes{1, 0}, Bytes(25, 0x77)}));
    }
    static void Write(const std::string& path, const Bytes& bytes) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // Both keys are eight wide; key 1 refuses a text twice and key 2 takes duplicates, as the
    // groups a and b and the duplicate-text refusal case show.
    void Run(GroupPlan& plan) {
        FbReindex(dat, kLength, 2, test::Keys({{8, false}, {8, true}}), plan, counts);
    }
    // Snapshot of the folder by file name; an entry that is not a regular file (a pipe, a folder,
    // a link to a device or to nothing) maps to empty bytes and so compares by name alone.
    std::map<std::string, Bytes> Files() const {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? ReadWholeFile(entry.path().string()) : Bytes{};
        return files;
    }
    // Every (text, reference) of a key of the open Fileblock.
    std::vector<std::pair<std::string, std::int32_t>> Walk(Fileblock* fb, std::uint16_t key) {
        std::vector<std::pair<std::string, std::int32_t>> entries;
        // Stepping ends when FbStepKey clears FbOk, so FbOk is false on return and must not be
        // read as a failure of the walk.
        FbRewindKey(fb, key);
        for (;;) {
            std::int32_t reference = 0;
            std::string text;
            FbStepKey(fb, key, reference, text);
            if (!FbOk) break;
            entries.emplace_back(text, reference);
        }
        return entries;
    }

    test::TempFolder folder;
    test::StorageSession session;
    std::string dat = folder.File("zelp.DAT");
    std::string ix = folder.File("zelp.IX");
    std::string dia = folder.File("zelp.DIA");
    TReindexCounts counts;
};

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

TEST_F(Reindex, WritesTheKeysTheFreeChainAndTheHeaderLastAndEmptiesTheDialog) {
    WriteFiles();
    const Bytes before = ReadWholeFile(dat);
    GroupPlan plan;
    Run(plan);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    // Freed records 2 and 5 are examined too, in file order with the live ones.
    EXPECT_EQ(plan.examined, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    // Additions would be numbered from 7, one past the sixth record.
    EXPECT_EQ(plan.firstAdded, 7);
    EXPECT_EQ(counts.records, 6);
    EXPECT_EQ(counts.live, 4);
    EXPECT_EQ(counts.free, 2);

    const Bytes after = ReadWholeFile(dat);
    ASSERT_EQ(after.size(), before.size());
    // Expected header: chain head 2, free count 2, six records allocated, length 32, two keys,
    // in-use mark cleared; only its first 21 bytes, up to and including the mark, are compared.
    Bytes header = Header(2, 2, 6, kLength, 2, 0);
    header.resize(21);
    EXPECT_EQ(test::BytesAt(dat, 0, 21), header);
    // The chain words of records 2 and 5 still read 5 and -1, so the rebuilt chain is 2 -> 5.
    EXPECT_EQ(test::BytesAt(dat, 2 * kLength, 4), Le32(5));
    EXPECT_EQ(test::BytesAt(dat, 5 * kLength, 4), Le32(-1));
    for (int record : {1, 3, 4, 6}) // live records are as they were
        EXPECT_EQ(test::BytesAt(dat, record * kLength, kLength),
                  Bytes(before.begin() + record * kLength, before.begin() + (record + 1) * kLength));
    // The dialog file keeps only its leading zero byte; the old index page it journaled is gone.
    EXPECT_EQ(ReadWholeFile(dia), Bytes{0});
    EXPECT_EQ(ReadWholeFile(ix).size() % (2 * (62 * 8 + 564)), 0u);

    Fileblock* fb = nullptr;
    FbOpen(fb, dat, false, false, true, false);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(Walk(fb, 1), (Entries{{"r1", 1}, {"r3", 3}, {"r4", 4}, {"r6", 6}}));
    EXPECT_EQ(Walk(fb, 2), (Entries{{"a", 1}, {"a", 4}, {"b", 3}, {"b", 6}}));
    EXPECT_EQ(FbLiveRecordCount(fb), 4);
    std::int32_t n = 0;
    FbAppendRecord(fb, n, Record(0, 'c'));
    // The append takes the head of the rebuilt free chain, record 2, instead of adding record 7.
    EXPECT_EQ(n, 2); // from the rebuilt chain
    FbClose(fb);
    EXPECT_TRUE(FbOk);
}

TEST_F(Reindex, ManyRecordsMakeTreesOfSeveralLevels) {
    constexpr int kRecords = 5000;
    Bytes data = Header(-1, 0, kRecords, kLength, 2, 1);
    for (int i = 1; i <= kRecords; ++i) {
        // Every seventh record is freed with chain word -1 while the header says the chain is
        // empty; groups cycle through a, b and c, so 5000 - 714 = 4286 records stay live.
        const Bytes record = Record(i % 7 == 0 ? -1 : 0, static_cast<char>('a' + i % 3));
        data.insert(data.end(), record.begin(), record.end());
    }
    Write(dat, data);
    GroupPlan plan;
    // Right-aligns the number in eight characters, for example 42 becomes six spaces then "42", so
    // text order follows numeric order across all 5000.
    plan.keyOne = [](std::int32_t record) {
        std::string text = std::to_string(record);
        return std::string(8 - text.size(), ' ') + text;
    };
    Run(plan);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    Fileblock* fb = nullptr;
    FbOpen(fb, dat, false, false, false, false);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    const Entries one = Walk(fb, 1), two = Walk(fb, 2);
    const std::size_t live = kRecords - kRecords / 7;
    ASSERT_EQ(one.size(), live);
    ASSERT_EQ(two.size(), live);
    // Key 1 walked in text order must therefore give strictly rising references.
    for (std::size_t i = 1; i < one.size(); ++i)
        EXPECT_LT(one[i - 1].second, one[i].second);
    // Pairs compare text first and then reference, so key 2's entries come grouped and, within a
    // group, in record order.
    for (std::size_t i = 1; i < two.size(); ++i)
        EXPECT_LE(two[i - 1], two[i]);
    FbClose(fb);
}

TEST_F(Reindex, AdditionsAndChangedRecordsAreWrittenAndIndexed) {
    WriteFiles();
    GroupPlan plan;
    // The single addition becomes record 7, since six records exist.
    plan.additions = {Record(0, 'z')};
    // Only record 4 changes, moving from group a to z in the data file as well as in key 2.
    plan.change = [](std::int32_t record, std::span<unsigned char> bytes) {
        if (record == 4) bytes[kGroupAt] = 'z';
    };
    Run(plan);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(counts.records, 7);
    EXPECT_EQ(test::BytesAt(dat, 7 * kLength, kLength), Record(0, 'z'));
    EXPECT_EQ(test::BytesAt(dat, 4 * kLength + kGroupAt, 1), Bytes{'z'});
    // The allocated count at byte 8 now covers the addition.
    EXPECT_EQ(test::BytesAt(dat, 8, 4), Le32(7));
    Fileblock* fb = nullptr;
    FbOpen(fb, dat, false, false, false, false);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(Walk(fb, 2), (Entries{{"a", 1}, {"b", 3}, {"b", 6}, {"z", 4}, {"z", 7}}));
    FbClose(fb);
}

TEST_F(Reindex, ADamagedRecordLengthIsTakenForTheCallersWhenTheSizeFits) {
    WriteFiles();
    // Header length at byte 12 set to 30; the file's 224 bytes are seven whole slots of 32 but not
    // a multiple of 30, so the caller's 32 is taken and written back.
    test::PatchFile(dat, 12, Le32(30));
    GroupPlan plan;
    Run(plan);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(test::BytesAt(dat, 12, 4), Le32(kLength));
    EXPECT_EQ(counts.live, 4);
}

TEST_F(Reindex, ADataFileItCannotReadAsThoseRecordsIsRefusedAndNothingChanges) {
    struct Case {
        const char* name;
        std::function<void(Reindex&)> damage;
        std::function<void(GroupPlan&)> plan;
    };
    // Each case either damages the files or makes the plan hand back something the reindex must
    // reject: a key count of 3 against the caller's 2, a damaged length with an odd size, a
    // 20-byte file, key 1 text repeated, or a 5-byte addition.
    const std::vector<Case> cases = {
        {"other number of keys", [](Reindex& t) { test::PatchFile(t.dat, 16, Bytes{3}); }, nullptr},
        {"other record length, the size not a multiple",
         [](Reindex& t) {
             // With 5 bytes written past the seventh slot the file is 229 bytes, a multiple of
             // neither 30 nor 32, unlike the length test above.
             test::PatchFile(t.dat, 12, Le32(30));
             test::PatchFile(t.dat, 7 * kLength, Bytes(5, 1));
         },
         nullptr},
        {"shorter than one record", [](Reindex& t) { fs::resize_file(t.dat, 20); }, nullptr},
        {"one text twice in a key without duplicates", nullptr,
         [](GroupPlan& plan) { plan.keyOne = [](std::int32_t) { return std::string("same"); }; }},
        {"an addition of another length", nullptr, [](GroupPlan& plan) { plan.additions = {Bytes(5, 0)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFiles();
        if (c.damage) c.damage(*this);
        // The snapshot is taken after the damage, so the check is that a refusal writes nothing
        // and adds no file to the folder.
        const auto before = Files();
        GroupPlan plan;
        if (c.plan) c.plan(plan);
        Run(plan);
        EXPECT_FALSE(FbOk);
        EXPECT_EQ(FbErrorCode, fberr::kReindexFailed);
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(Reindex, AFileThatIsNotAPlainReadWriteFileIsRefusedAndKept) {
    struct Case {
        const char* name;
        std::function<void(Reindex&)> make;
    };
    // Each maker removes the file first, then puts a pipe, a folder, a link to a device, a
    // read-only mode or a dangling link in its place; the comma joins both calls in one statement.
    const std::vector<Case> cases = {
        {"index a pipe", [](Reindex& t) { fs::remove(t.ix), ::mkfifo(t.ix.c_str(), 0600); }},
        {"index a folder", [](Reindex& t) { fs::remove(t.ix), fs::create_directory(t.ix); }},
        {"index a link to a device",
         [](Reindex& t) { fs::remove(t.ix), fs::create_symlink("/dev/zero", t.ix); }},
        {"dialog read-only", [](Reindex& t) { fs::permissions(t.dia, fs::perms::owner_read); }},
        {"data a link to nothing",
         [](Reindex& t) { fs::remove(t.dat), fs::create_symlink(t.folder.File("gone.DAT"), t.dat); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case: a regular file gets full owner permissions back so a read-only
        // dialog can be removed, and remove_all also takes away a folder; errors are ignored since
        // a path may be missing.
        for (const std::string& path : {dat, ix, dia}) {
            std::error_code ignored;
            if (fs::symlink_status(path).type() == fs::file_type::regular)
                fs::permissions(path, fs::perms::owner_all, ignored);
            fs::remove_all(path, ignored);
        }
        WriteFiles();
        c.make(*this);
        const auto before = Files();
        // The type is read without following links, so a pipe, folder or link replaced by a
        // regular file would show up.
        const auto indexType = fs::symlink_status(ix).type();
        GroupPlan plan;
        Run(plan);
        EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(fs::symlink_status(ix).type(), indexType);
    }
}

TEST_F(Reindex, NeverWritesThroughALinkPlantedAtItsNewFiles) {
    WriteFiles();
    const std::string victim = folder.File("victim");
    Write(victim, Bytes{1, 2, 3});
    // Links at the names the new index and dialog files would take, both pointing at a file
    // outside the set.
    fs::create_symlink(victim, ix + ".rebuild");
    fs::create_symlink(victim, dia + ".rebuild");
    GroupPlan plan;
    Run(plan);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(ReadWholeFile(victim), (Bytes{1, 2, 3}));
    for (const std::string& path : {ix, dia})
        EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular) << path;
    // The planted link is left as it was while the index and dialog became regular files, so the
    // new files went to other names.
    EXPECT_TRUE(fs::is_symlink(ix + ".rebuild"));
    EXPECT_EQ(ReadWholeFile(dia), Bytes{0});
}

TEST_F(Reindex, AFailureBeforeTheFilesChangeLeavesThemAndNoNewFile) {
    // Writes fail for one new file at a time, picked by name suffix; the FaultyFileOps scope ends
    // before the checks so they run on real calls.
    for (const char* suffix : {".IX.rebuild", ".DIA.rebuild"}) {
        SCOPED_TRACE(suffix);
        WriteFiles();
        const auto before = Files();
        {
            test::FaultyFileOps files;
            files.FailAll(FileCall::Write, platform::win32::kDiskFull, suffix);
            GroupPlan plan;
            Run(plan);
        }
        EXPECT_FALSE(FbOk);
        // The folder compares equal, so the part-written new file was removed as well.
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(Reindex, AFailureAfterTheFilesChangedLeavesTheFileInUseAndTheNextReindexFinishes) {
    WriteFiles();
    const Bytes before = ReadWholeFile(dat);
    {
        test::FaultyFileOps files;
        // The in-use mark, two chain words, then the header.
        files.FailNth(FileCall::Write, 4, platform::win32::kDiskFull, "/zelp.DAT");
        GroupPlan plan;
        Run(plan);
    }
    EXPECT_FALSE(FbOk);
    // Byte 20, the in-use mark, is still set, which makes the open below fail with kFileDefect.
    EXPECT_EQ(test::BytesAt(dat, 20, 1), Bytes{1});
    for (int record : {1, 3, 4, 6})
        EXPECT_EQ(test::BytesAt(dat, record * kLength, kLength),
                  Bytes(before.begin() + record * kLength, before.begin() + (record + 1) * kLength));
    Fileblock* fb = nullptr;
    FbOpen(fb, dat, false, false, true, false);
    EXPECT_EQ(FbErrorCode, fberr::kFileDefect);

    // A second reindex of the marked file completes; counts are overwritten, so live reads 4 from
    // this run.
    GroupPlan again;
    Run(again);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(counts.live, 4);
    FbOpen(fb, dat, false, false, true, false);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(Walk(fb, 2).size(), 4u);
    FbClose(fb);
}

// A crash or a power loss at every step: the Fileblock opens with every live record keyed, or
// is refused as in use and the next reindex finishes; the live records are never touched.
TEST_F(Reindex, ACrashAtAnyStepLeavesTheFileToOpenWholeOrToReindexAgain) {
    const Entries expected = {{"a", 1}, {"a", 4}, {"b", 3}, {"b", 6}};
    // Fixed seed, so the power losses, and any failure they cause, repeat from run to run.
    std::mt19937 rng(11);
    for (const auto& [powerLoss, inUse] :
         std::vector<std::pair<bool, unsigned char>>{{false, 1}, {true, 1}, {false, 0}, {true, 0}}) {
        int finished = 0;
        // Steps rise until two runs complete, that is, one step past the first that lets the
        // reindex finish, so every stopping point up to the end is tried.
        for (int step = 0; finished < 2; ++step) {
            SCOPED_TRACE((powerLoss ? "power loss at step " : "crash at step ") + std::to_string(step) +
                         ", in use " + std::to_string(inUse));
            // Clears the folder, leftovers included, so each step starts from the same files.
            for (const auto& entry : fs::directory_iterator(folder.Path()))
                fs::remove(entry.path());
            WriteFiles();
            // With the mark 0 the data file looks closed cleanly although the index is still the
            // garbage one.
            test::PatchFile(dat, 20, {inUse}); // a clean data file beside a damaged index too
            const Bytes before = ReadWholeFile(dat);
            bool completed = false;
            {
                test::CrashDisk disk;
                disk.StopAfter(step);
                GroupPlan plan;
                Run(plan);
                // FbOk is read before LosePower, and the CrashDisk is destroyed at the end of the
                // block before the files are checked.
                completed = FbOk;
                if (powerLoss) disk.LosePower(rng);
            }
            if (completed) ++finished;
            for (int record : {1, 3, 4, 6})
                EXPECT_EQ(test::BytesAt(dat, record * kLength, kLength),
                          Bytes(before.begin() + record * kLength, before.begin() + (record + 1) * kLength));
            Fileblock* fb = nullptr;
            FbOpen(fb, dat, false, false, true, false);
            if (!FbOk) {
                // Refused for its in-use mark, or for the old index it still has.
                EXPECT_TRUE(FbErrorCode == fberr::kFileDefect || FbErrorCode == fberr::kMaxPageSizeTooSmall)
                    << FbErrorCode;
                GroupPlan again;
                Run(again);
                ASSERT_TRUE(FbOk) << FbErrorCode;
                FbOpen(fb, dat, false, false, true, false);
            }
            ASSERT_TRUE(FbOk) << FbErrorCode;
            EXPECT_EQ(Walk(fb, 2), expected);
            EXPECT_EQ(FbLiveRecordCount(fb), 4);
            FbClose(fb);
        }
    }
}

// Little-endian 16-bit value, low byte first, for the 16-bit fields of the journals built below.
Bytes Le16(int v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
}

// A journal that a crash left beside a damaged index is put back into the data file before the
// records are read, at the reindex's record length whatever the header says: a record is wholly
// as it was. One the reindex cannot replay is refused, and left, unless the caller set it aside.
TEST_F(Reindex, AJournalLeftByACrashIsReplayedFirstOrRefused) {
    const Bytes recordThree = Record(0, 'b');
    // The entry carries record 3's intact image, which the torn copy in the data file must be
    // restored to.
    const Bytes rewrite = Concat({Le16(3000), Le16(0), Le32(3), recordThree});
    // An append of record 7 undone: the header as it was, 6 records, the chain empty (an append
    // from the chain would have taken a free record, not added record 7).
    const Bytes append = Concat(
        {Le16(1000), Le16(0), Le32(-1), Le32(0), Le32(6), Le32(kLength), Le32(2), Bytes(8, 0), Le32(-2)});
    struct Row {
        const char* name;
        Bytes journal;
        std::int32_t headerLength;
        std::int32_t records; // afterwards; 0: refused
    };
    // A row's records count is 0 for the last three, whose images the reindex cannot replay and
    // must refuse.
    const Row rows[] = {
        {"a rewrite cut short", rewrite, kLength, 6},
        {"a rewrite cut short beside a record length of 0", rewrite, 0, 6},
        {"a rewrite cut short beside a record length of 64", rewrite, 64, 6},
        {"an append cut short", append, kLength, 6},
        {"a record image of random bytes", Concat({Le16(3000), Bytes(40, 0x9D)}), kLength, 0},
        {"an unknown tag", Concat({Le16(5000), Bytes(40, 0)}), kLength, 0},
        {"a record image cut short", Bytes(rewrite.begin(), rewrite.begin() + 20), kLength, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFiles();
        const bool appended = row.journal == append;
        Bytes data = ReadWholeFile(dat);
        // Only the rewrite rows tear record 3, overwriting its first 10 bytes; the append row
        // leaves it whole.
        if (!appended) std::fill_n(data.begin() + 3 * kLength, 10, 'N'); // record 3 torn
        const Bytes added = Record(0, 'z');
        // Every row also has a record 7 past the six, which only the undone append takes away.
        data.insert(data.end(), added.begin(), added.end()); // record 7, of the append
        // The header length varies by row; replay must still use the reindex's 32, which the 0 and
        // 64 rows check.
        std::copy_n(Le32(row.headerLength).begin(), 4, data.begin() + 12);
        // The header as the append's crash left it: the state before it, not in use (a journal
        // beside other counters is another file's).
        if (appended) {
            const Bytes counters = Concat({Le32(-1), Le32(0), Le32(6)});
            std::copy(counters.begin(), counters.end(), data.begin());
            data[20] = 0;
        }
        Write(dat, data);
        // The entry is placed between a zero byte, as in the dialog WriteFiles makes, and
        // Le16(2000).
        const Bytes journal = Concat({Bytes{0}, row.journal, Le16(2000)});
        Write(dia, journal);
        // FbCheckJournal judges the journal alone, before any reindex, and must agree with the
        // row's outcome.
        EXPECT_EQ(FbCheckJournal(dat, kLength, 2, test::Keys({{8, false}, {8, true}})),
                  row.records > 0 ? TLeftoverJournal::Replayable : TLeftoverJournal::Unusable);
        GroupPlan plan;
        Run(plan);
        // A refused journal leaves data and dialog unchanged byte for byte; set aside, the same
        // reindex then finishes and empties the dialog.
        if (row.records == 0) {
            EXPECT_EQ(FbErrorCode, fberr::kRepairFailed);
            EXPECT_EQ(ReadWholeFile(dat), data);
            EXPECT_EQ(ReadWholeFile(dia), journal);
            FbReindex(dat, kLength, 2, test::Keys({{8, false}, {8, true}}), plan, counts,
                      TLeftoverJournalUse::SetAside);
            ASSERT_TRUE(FbOk) << FbErrorCode;
            EXPECT_EQ(ReadWholeFile(dia), Bytes{0});
            continue;
        }
        ASSERT_TRUE(FbOk) << FbErrorCode;
        // A replayed rewrite keeps record 7, so seven records with its z indexed; an undone append
        // drops it, leaving six and a 7 * 32 = 224-byte file.
        EXPECT_EQ(counts.records, appended ? 6 : 7);
        EXPECT_EQ(ReadWholeFile(dat).size(), static_cast<std::size_t>(counts.records + 1) * kLength);
        EXPECT_EQ(test::BytesAt(dat, 3 * kLength, kLength), recordThree);
        EXPECT_EQ(ReadWholeFile(dia), Bytes{0});
        Fileblock* fb = nullptr;
        FbOpen(fb, dat, false, false, true, false);
        ASSERT_TRUE(FbOk) << FbErrorCode;
        Entries groups{{"a", 1}, {"a", 4}, {"b", 3}, {"b", 6}};
        if (!appended) groups.push_back({"z", 7});
        EXPECT_EQ(Walk(fb, 2), groups);
        FbClose(fb);
    }
}

// A record partly written past the last whole one (a torn append) is cut off: the rebuilt file
// holds its records and no more, and opens.
TEST_F(Reindex, PartOfARecordPastTheLastIsCutOff) {
    WriteFiles();
    Bytes data = ReadWholeFile(dat);
    // Ten zero bytes past record 6, less than one record.
    data.insert(data.end(), 10, 0);
    Write(dat, data);
    GroupPlan plan;
    Run(plan);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    // 7 * 32 = 224 bytes: the header slot and six records, the ten bytes gone.
    EXPECT_EQ(ReadWholeFile(dat).size(), 7u * kLength);
    Fileblock* fb = nullptr;
    FbOpen(fb, dat, false, false, false, false);
    EXPECT_TRUE(FbOk) << FbErrorCode;
    if (fb) FbClose(fb);
}

// The names a rebuild left in the folder: its new files and its copies being written.
std::vector<std::string> Leftovers(const std::string& folder) {
    // Collects names containing ".rebuild" anywhere, sorted so the comparison does not depend on
    // directory order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".rebuild") != std::string::npos)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Reindex, RebuildsKilledAtTheIndexRenameLeaveNothingOnceOneEnds) {
    WriteFiles();
    // Three runs are stopped at the rename onto zelp.IX; each still leaves exactly the two new
    // files, so their count does not grow from run to run.
    for (int kill = 0; kill < 3; ++kill) {
        test::CrashDisk disk;
        disk.StopAtRenameTo("/zelp.IX");
        GroupPlan plan;
        Run(plan);
        EXPECT_FALSE(FbOk);
        EXPECT_EQ(Leftovers(folder.Path()),
                  (std::vector<std::string>{"zelp.DIA.rebuild", "zelp.IX.rebuild"}));
    }
    GroupPlan plan;
    Run(plan);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    // A run that ends removes them all.
    EXPECT_TRUE(Leftovers(folder.Path()).empty());
}

TEST_F(Reindex, EveryNameTakenByItsOwnLeftoversStillLetsItEnd) {
    WriteFiles();
    // Every name FbRebuildNames gives for each of the three files is taken by a one-byte plain
    // file, 300 in all.
    for (const std::string& path : {ix, dia, dat})
        for (const std::string& name : FbRebuildNames(path))
            Write(name, Bytes{9});
    ASSERT_EQ(Leftovers(folder.Path()).size(), 300u);
    GroupPlan plan;
    Run(plan);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(counts.live, 4);
    // The reindex still found names to use and cleared all 300 as leftovers.
    EXPECT_TRUE(Leftovers(folder.Path()).empty());
    EXPECT_EQ(ReadWholeFile(dia), Bytes{0});
}

// Only a plain file of ours with one name that nobody holds is a leftover; the new file goes
// to the next free name past anything else.
TEST_F(Reindex, WhatIsNotProvablyItsLeftoverIsLeftAlone) {
    WriteFiles();
    const std::vector<std::string> names = FbRebuildNames(ix);
    const std::string victim = folder.File("victim");
    Write(victim, Bytes{1, 2, 3});
    // The first five candidate names: a link to a file outside, a second hard link to that file, a
    // folder, a plain file held open, and one plain file that counts as a leftover.
    fs::create_symlink(victim, names[0]);
    fs::create_hard_link(victim, names[1]);
    fs::create_directory(names[2]);
    Write(names[3], Bytes{4});
    // Held open read-only through the platform file layer for the whole run, and closed before the
    // checks.
    platform::FileHandle held = -1;
    ASSERT_EQ(platform::Files().Open(names[3], platform::FileDisposition::OpenExisting,
                                     platform::FileAccess::ReadOnly, platform::FileSharing::Shared, held),
              0u);
    Write(names[4], Bytes{5}); // a leftover
    GroupPlan plan;
    Run(plan);
    platform::Files().Close(held);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_TRUE(fs::is_symlink(names[0]));
    // The link count stays 2, so neither name of the victim was unlinked.
    EXPECT_EQ(fs::hard_link_count(names[1]), 2u);
    EXPECT_TRUE(fs::is_directory(names[2]));
    EXPECT_EQ(ReadWholeFile(names[3]), Bytes{4});
    EXPECT_FALSE(fs::exists(names[4]));
    EXPECT_EQ(ReadWholeFile(victim), (Bytes{1, 2, 3}));
    EXPECT_EQ(fs::symlink_status(ix).type(), fs::file_type::regular);
}

// Renamed over a link, the new file would take the link's place and leave its target old.
TEST_F(Reindex, AnIndexOrDialogFileThatIsALinkIsRefusedAndNothingChanges) {
    // A second temporary folder holds the link targets, outside the folder being reindexed.
    const test::TempFolder elsewhere;
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "dialog file" : "index file");
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            fs::remove(entry.path());
        WriteFiles();
        const std::string& name = dialog ? dia : ix;
        const std::string target = elsewhere.File(dialog ? "zelp.DIA" : "zelp.IX");
        // The real file moves to the other folder and a link to it takes its name.
        fs::rename(name, target);
        fs::create_symlink(target, name);
        const auto before = Files();
        const Bytes targetBefore = ReadWholeFile(target);
        GroupPlan plan;
        Run(plan);
        EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(ReadWholeFile(target), targetBefore);
        fs::remove(target);
    }
}

TEST_F(Reindex, AnOpenFileblockIsNotReindexed) {
    WriteFiles();
    GroupPlan plan;
    Run(plan);
    ASSERT_TRUE(FbOk);
    Fileblock* fb = nullptr;
    FbOpen(fb, dat, false, false, true, false);
    ASSERT_TRUE(FbOk);
    const Bytes index = ReadWholeFile(ix);
    // The second run comes while the Fileblock from the first is open; it is refused with
    // kAccessNotPossible and the index bytes stay as they were.
    Run(plan);
    EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
    EXPECT_EQ(ReadWholeFile(ix), index);
    FbClose(fb);
}

} // namespace
