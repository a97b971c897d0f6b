/*
 * Drives the Fb* API of the storage engine through whole lifecycles of a file set: creating the
 * data and index files, opening read-only, in network or in save mode, closing, and checking or
 * removing sets that a cut-off create or another program left behind. The Lifecycle fixture gives
 * each test a TempFolder with the names zelp.DAT, zelp.IX and zelp.DIA, a StorageSession, and a
 * Fileblock pointer that TearDown closes if a test leaves it open. Every Fb call reports through
 * the globals FbOk and FbErrorCode, which the tests read after each call. Failures are injected
 * with FaultyFileOps, call order is recorded with FileCallLog, and the bytes on disk are compared
 * with layouts built from Le32 and Concat.
 */
#include "FaultyFileOps.h"
#include "FileCallLog.h"
#include "StorageSession.h"
#include "TempFolder.h"
#include "support/HoldingProcess.h"

#include "storage/Fileblock.h"
#include "storage/Storage.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test::Concat;
using test::FileCall;
using test::FileExists;
using test::Le32;
using Bytes = std::vector<unsigned char>;
namespace win32 = platform::win32;

// name and dat are the same path: a set is named by its data file, and the .IX and .DIA files sit
// beside it under the same stem.
class Lifecycle : public ::testing::Test {
public:
    // The defaults match the layouts that NewDataFile and NewIndexRow build below: 464-byte
    // records and two 8-character keys, the second of which allows duplicates.
    void Create(std::int32_t recordLength = 464, std::uint16_t keys = 2,
                TKeySpecs specs = test::Keys({{8, false}, {8, true}})) {
        FbCreate(name, recordLength, keys, specs);
    }
    void Open(bool readOnly = false, bool network = false, bool saveMode = false) {
        // FbOpen's fourth argument is always false in this file. saveMode and network are passed
        // in the order FbOpen takes them, which is the reverse of this helper's.
        FbOpen(fb, name, readOnly, false, saveMode, network);
    }
    void Close() {
        // A successful FbClose sets fb to nullptr, so TearDown does not close it a second time.
        FbClose(fb);
        ASSERT_TRUE(FbOk) << FbErrorCode;
    }
    void TearDown() override {
        // Closes only a Fileblock that is still open, so a test that fails midway does not leave
        // the engine holding its files.
        if (fb) FbClose(fb);
    }
    // A create makes a set only where none is.
    void RemoveFiles() const {
        // Removing all three names lets the next row of a loop create its set afresh.
        for (const std::string* file : {&dat, &ix, &dia})
            ::unlink(file->c_str());
    }
    bool NoFilesLeft() const { return !FileExists(dat) && !FileExists(ix) && !FileExists(dia); }

    test::TempFolder folder;
    test::StorageSession session;
    std::string name = folder.File("zelp.DAT");
    std::string dat = folder.File("zelp.DAT");
    std::string ix = folder.File("zelp.IX");
    std::string dia = folder.File("zelp.DIA");
    Fileblock* fb = nullptr;
};

TEST_F(Lifecycle, CreateChecksItsArgumentsAndReportsTheLastFailingCheck) {
    struct Row {
        const char* name;
        std::int32_t recordLength;
        std::uint16_t keys;
        TKeySpecs specs;
        std::int32_t code;
    };
    // A record length of 21 is refused, and 22 is accepted below, so 22 is the smallest allowed.
    // When both the length and the key count are bad (10 and 101), the key count's code is the one
    // reported. Key lengths 0 and 31 are both out of range.
    const Row rows[] = {
        {"record length 21", 21, 0, test::Keys({}), fberr::kBadRecordLength},
        {"negative record length", -464, 0, test::Keys({}), fberr::kBadRecordLength},
        {"101 keys", 464, 101, test::Keys({}), fberr::kBadNumberOfKeys},
        {"length 10 and 101 keys", 10, 101, test::Keys({}), fberr::kBadNumberOfKeys},
        {"key length 0", 464, 2, test::Keys({{8, false}, {0, false}}), fberr::kKeySpecTooLong},
        {"key length 31", 464, 1, test::Keys({{31, false}}), fberr::kKeySpecTooLong},
    };
    for (const Row& row : rows) {
        Create(row.recordLength, row.keys, row.specs);
        EXPECT_FALSE(FbOk) << row.name;
        EXPECT_EQ(FbErrorCode, row.code) << row.name;
        // No refusal may leave a file behind.
        EXPECT_TRUE(NoFilesLeft()) << row.name;
    }
    Create(22, 0, test::Keys({}));
    EXPECT_TRUE(FbOk);
    // With length 22 and no keys, the data file is exactly one 22-byte record: the header.
    EXPECT_EQ(test::ReadWholeFile(dat).size(), 22u);
}

TEST_F(Lifecycle, CreateMakesTheDataAndIndexFilesAndNoDialogFile) {
    Create(464, 2, test::Keys({{16, false}, {16, true}}));
    ASSERT_TRUE(FbOk);
    // The data file is one record long, because the header fills record 0.
    EXPECT_EQ(test::ReadWholeFile(dat).size(), 464u);
    const Bytes index = test::ReadWholeFile(ix);
    // 3112 = 2 × 1556, one section per key. The page size is 62 × 16 + 564 = 1556 for these
    // 16-character keys; the same formula gives 1060 for 8-character keys in NewIndexRow.
    ASSERT_EQ(index.size(), 3112u);
    // Key headers at the section offsets 0 and 1556: first free -1, free 0, allocated 0,
    // page size 1556, root 0, duplicates, reserved 0, entries 0, 62 items per page.
    const auto keyHeader = [](unsigned char duplicates) {
        // The 28 bytes are five Le32 fields, the duplicates byte with a zero after it, the entry
        // count, and the item count of 62.
        return Concat({Le32(-1), Le32(0), Le32(0), Le32(1556), Le32(0), {duplicates, 0}, Le32(0), {62, 0}});
    };
    Bytes expected(3112, 0);
    const Bytes k1 = keyHeader(0), k2 = keyHeader(1);
    std::copy(k1.begin(), k1.end(), expected.begin());
    std::copy(k2.begin(), k2.end(), expected.begin() + 1556);
    EXPECT_EQ(index, expected);
    EXPECT_FALSE(FileExists(dia));
}

TEST_F(Lifecycle, ASemicolonNamesTheIndexFileApart) {
    // The part before the semicolon names the data file and the part after it names the index
    // file, each with its own suffix. Opening with the same combined name finds both.
    const std::string split = folder.File("main") + ";" + folder.File("other");
    FbCreate(split, 464, 1, test::Keys({{8, false}}));
    ASSERT_TRUE(FbOk);
    EXPECT_TRUE(FileExists(folder.File("main.DAT")));
    EXPECT_TRUE(FileExists(folder.File("other.IX")));
    EXPECT_FALSE(FileExists(folder.File("main.IX")));
    FbOpen(fb, split, false, false, false, false);
    EXPECT_TRUE(FbOk) << FbErrorCode;
}

TEST_F(Lifecycle, ZeroKeysMakeOnlyTheDataFile) {
    Create(30, 0, test::Keys({}));
    ASSERT_TRUE(FbOk);
    EXPECT_FALSE(FileExists(ix));
    Open();
    ASSERT_TRUE(FbOk) << FbErrorCode;
    // With no keys there is no index file, and the open leaves the Fileblock's indexFile closed.
    EXPECT_FALSE(storage::FileblockOf(fb)->indexFile.IsOpen());
    std::int32_t n = 0;
    FbAppendRecord(fb, n, test::RecordBytes(30, 'a'));
    Close();
    // Offset 8 of the data header is the record count: after one append it reads 1.
    EXPECT_EQ(test::BytesAt(dat, 8, 4), Le32(1));
}

TEST_F(Lifecycle, CreateReplacesOldFilesButNeverOnesThatAreOpen) {
    Create();
    test::WriteWholeFile(dia, {0});
    Open();
    ASSERT_TRUE(FbOk);
    std::int32_t n = 0;
    FbAppendRecord(fb, n, test::RecordBytes(464, 'a'));
    Close();
    // A create over a closed set replaces it: the data file is back to its one header record, and
    // the dialog file written before is gone.
    Create();
    ASSERT_TRUE(FbOk);
    EXPECT_EQ(test::ReadWholeFile(dat).size(), 464u);
    EXPECT_FALSE(FileExists(dia));

    Open();
    FbAppendRecord(fb, n, test::RecordBytes(464, 'b'));
    const Bytes before = test::ReadWholeFile(dat);
    // A create while the set is open fails with kAccessNotPossible. The data bytes are unchanged
    // and the open Fileblock still sees its one record; TearDown closes it.
    Create();
    EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
    EXPECT_EQ(test::ReadWholeFile(dat), before);
    EXPECT_EQ(FbLiveRecordCount(fb), 1);
}

// A data file that is gone while its index or dialog file is still there, or whose name is a
// link to a disk that is not mounted, is no fresh start: the open and the create both refuse
// with 10140 and change nothing, so the caller never makes an empty set over the user's.
TEST_F(Lifecycle, AMissingDataFileBesideTheRestOfItsSetIsNoFreshStart) {
    const std::string nowhere = folder.File("unmounted/zelp.DAT");
    struct Row {
        const char* name;
        bool index, dialog, danglingData;
    };
    const Row rows[] = {
        {"the index file left", true, false, false},
        {"the dialog file left", false, true, false},
        {"both left", true, true, false},
        {"a link that leads nowhere", false, false, true},
        {"a link that leads nowhere beside the index", true, false, true},
    };
    for (const Row& row : rows) {
        for (const bool saveMode : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (saveMode ? " in save mode" : ""));
            Create();
            Open();
            std::int32_t n = 0;
            FbAppendRecord(fb, n, test::RecordBytes(464, 'a'));
            // The set gets a record and a key entry, so the index that remains is not a fresh one.
            FbInsertKey(fb, 1, n, "       1");
            Close();
            ::unlink(dat.c_str());
            // The data file is removed in every row. The index stays only where the row says, and
            // a dangling link can take the data file's place.
            if (!row.index) ::unlink(ix.c_str());
            if (row.dialog) test::WriteWholeFile(dia, {7});
            if (row.danglingData) {
                ASSERT_EQ(::symlink(nowhere.c_str(), dat.c_str()), 0);
            }
            const Bytes index = test::ReadWholeFile(ix);
            // Checks each file against the state the row left: the index bytes as read before, the
            // dialog file's 7, the link still a link, and no file created at the link's target.
            const auto unchanged = [&] {
                EXPECT_EQ(FileExists(ix), row.index);
                EXPECT_EQ(test::ReadWholeFile(ix), index);
                EXPECT_EQ(FileExists(dia), row.dialog);
                if (row.dialog) {
                    EXPECT_EQ(test::ReadWholeFile(dia), Bytes{7});
                }
                struct stat info {};
                EXPECT_EQ(::lstat(dat.c_str(), &info) == 0 && S_ISLNK(info.st_mode), row.danglingData);
                EXPECT_FALSE(FileExists(dat));
                EXPECT_FALSE(FileExists(nowhere));
            };
            Open(false, false, saveMode);
            EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
            EXPECT_EQ(fb, nullptr);
            unchanged();
            Create();
            EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
            unchanged();
            // Clears the set, link included, so the next row starts from nothing.
            RemoveFiles();
        }
    }
    // Nothing of the set there: "not found", and a create makes it.
    for (const bool saveMode : {false, true}) {
        // With none of the three files present, both modes report kFileNotFound and make no file.
        Open(false, false, saveMode);
        EXPECT_EQ(FbErrorCode, fberr::kFileNotFound);
        EXPECT_TRUE(NoFilesLeft());
    }
    Create();
    EXPECT_TRUE(FbOk) << FbErrorCode;
}

// The check tells which file another program holds unshared, and only while it does; it reads
// and writes nothing of the files.
TEST_F(Lifecycle, TheFileCheckTellsWhichFileAnotherProgramHolds) {
    // One save-mode open and close brings the set to the state a session leaves, and the dialog
    // file is then written by hand, so that all three files exist to be locked.
    Create();
    Open(false, false, true);
    Close();
    test::WriteWholeFile(dia, {0});
    // flock takes an exclusive whole-file lock without waiting. The descriptor stays open in the
    // holder, so the lock lasts as long as that process.
    const auto flockHeld = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    };
    struct Row {
        const char* name;
        std::function<bool()> hold;
        bool data, index, dialog;
        bool holderMayWrite;
    };
    const Row rows[] = {
        {"nobody", [] { return true; }, false, false, false, false},
        {"the data file locked", [&] { return flockHeld(dat); }, true, false, false, false},
        {"the index file locked", [&] { return flockHeld(ix); }, false, true, false, false},
        {"the dialog file locked", [&] { return flockHeld(dia); }, false, false, true, false},
        {"a second copy of the program",
         [&] {
             // A holder that opens the set in save mode stands for a second copy of the program.
             // It holds all three files, and because it may write to them, the byte comparisons
             // are skipped for this row.
             Open(false, false, true);
             return FbOk;
         },
         true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes data = test::ReadWholeFile(dat), index = test::ReadWholeFile(ix);
        {
            const test::HoldingProcess holder(row.hold, [] { FbStopEngine(); });
            ASSERT_TRUE(holder.Holding());
            // Each file reports whether it is held and whether it has a problem. Being held is
            // never counted as a problem.
            const TFileSetState files = FbCheckFiles(name);
            EXPECT_EQ(files.data.held, row.data);
            EXPECT_EQ(files.index.held, row.index);
            EXPECT_EQ(files.dialog.held, row.dialog);
            for (const TFileState* file : {&files.data, &files.index, &files.dialog})
                EXPECT_EQ(file->problem, TFileProblem::None) << file->path;
        }
        // Once the holder is gone, no file reads as held.
        const TFileSetState files = FbCheckFiles(name);
        EXPECT_FALSE(files.data.held || files.index.held || files.dialog.held);
        if (row.holderMayWrite) continue;
        EXPECT_EQ(test::ReadWholeFile(dat), data);
        EXPECT_EQ(test::ReadWholeFile(ix), index);
    }
    // A file that is not there is held by nobody.
    ::unlink(dia.c_str());
    EXPECT_FALSE(FbCheckFiles(name).dialog.held);
}

// A pipe, a folder or a device in the place of one of the files is refused at once (10140),
// and neither the open nor the create changes anything.
TEST_F(Lifecycle, WhatIsNotAPlainFileIsRefusedWithoutWaiting) {
    struct Row {
        const char* name;
        std::function<int(const std::string&)> make;
    };
    const Row kinds[] = {
        {"pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600); }},
        {"folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700); }},
        {"device", [](const std::string& path) { return ::symlink("/dev/null", path.c_str()); }},
    };
    for (const Row& kind : kinds) {
        for (const std::string* which : {&dat, &ix, &dia}) {
            SCOPED_TRACE(std::string(kind.name) + " as " + *which);
            Create();
            ASSERT_TRUE(FbOk);
            ::unlink(which->c_str());
            // The device case is a link to /dev/null, so the check has to look through the link to
            // find a device rather than a plain file.
            ASSERT_EQ(kind.make(*which), 0);
            // Snapshots of the other files, taken before any open or create, so that both can be
            // shown to leave them byte for byte.
            const Bytes data = which == &dat ? Bytes{} : test::ReadWholeFile(dat);
            const Bytes index = which == &ix ? Bytes{} : test::ReadWholeFile(ix);
            for (const bool readOnly : {false, true}) {
                Open(readOnly);
                EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
                EXPECT_EQ(fb, nullptr);
            }
            Create();
            EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
            struct stat info {};
            EXPECT_EQ(::lstat(which->c_str(), &info), 0);
            EXPECT_FALSE(S_ISREG(info.st_mode));
            if (which != &dat) {
                EXPECT_EQ(test::ReadWholeFile(dat), data);
            }
            if (which != &ix) {
                EXPECT_EQ(test::ReadWholeFile(ix), index);
            }
            if (which != &dia) {
                EXPECT_FALSE(FileExists(dia));
            }
            // rmdir removes the folder case; for the pipe and the link, unlink does.
            if (::rmdir(which->c_str()) != 0) ::unlink(which->c_str());
            RemoveFiles();
        }
    }
}

// The data header and index row 0 a create writes for 464-byte records and keys 1 and 2 of 8
// characters (the second with duplicates): the header at offset 0, each key's 28-byte header at
// its section's start, every other byte 0.
Bytes NewDataFile() {
    // The fields are: first free -1, free count 0, record count 0, record length 464, 2 keys, and
    // the in-use byte 0. That makes 21 bytes, padded with zeros to the 464 of record 0.
    Bytes bytes = Concat({Le32(-1), Le32(0), Le32(0), Le32(464), Le32(2), {0}});
    bytes.resize(464, 0);
    return bytes;
}

Bytes NewIndexRow() {
    // 62 × 8 + 564 = 1060 bytes per key section for 8-character keys, so row 0 is 2120 bytes.
    constexpr std::size_t kPage = 62 * 8 + 564;
    Bytes row(2 * kPage, 0);
    for (std::size_t key = 0; key < 2; ++key) {
        const Bytes header = Concat({Le32(-1),
                                     Le32(0),
                                     Le32(0),
                                     Le32(static_cast<std::int32_t>(kPage)),
                                     Le32(0),
                                     {static_cast<unsigned char>(key), 0},
                                     Le32(0),
                                     {62, 0}});
        std::copy(header.begin(), header.end(), row.begin() + static_cast<std::ptrdiff_t>(key * kPage));
    }
    return row;
}

// What a create, or the open before it, cut off leaves holds no record and may be made anew;
// whatever may hold a record, a key entry or a journal, or cannot be read alone, is the user's.
TEST_F(Lifecycle, FilesThatHoldNoRecordAreToldFromFilesThatMay) {
    using Content = TFileSetContent;
    using File = std::optional<Bytes>;
    const auto with = [](Bytes bytes, std::size_t at, Bytes patch) {
        // Writes patch at offset at, growing the buffer with zeros where the patch reaches past
        // its end. For example, with(data, 464 + 100, {1}) makes a 565-byte file.
        if (bytes.size() < at + patch.size()) bytes.resize(at + patch.size(), 0);
        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const auto first = [](const Bytes& bytes, std::size_t n) {
        return Bytes(bytes.begin(), bytes.begin() + n);
    };
    const Bytes data = NewDataFile(), index = NewIndexRow();
    struct Row {
        const char* name;
        File dat, ix, dia;
        Content content;
    };
    // Each row puts an exact content at each name; an empty optional means no file at all. A
    // zeroed second-key header is placed at 1060, the start of the second section. Offset 22 of a
    // key header is its entry count, and offset 8 of the data header is the record count.
    const Row rows[] = {
        {"nothing", {}, {}, {}, Content::None},
        {"a dialog file of 0 bytes alone", {}, {}, Bytes{}, Content::NoRecord},
        {"a dialog file of 1 byte alone, as a session leaves it", {}, {}, Bytes{0}, Content::Records},
        {"a new index alone", {}, index, {}, Content::Records},
        {"a data file of 0 bytes", Bytes{}, {}, {}, Content::NoRecord},
        {"a data file of 464 zeros", Bytes(464, 0), {}, Bytes{}, Content::NoRecord},
        {"the new header alone", first(data, 21), {}, {}, Content::NoRecord},
        {"a new data file, an index cut short", data, first(index, 1000), Bytes{0}, Content::NoRecord},
        {"a new data file, an index of 0 bytes", data, Bytes{}, {}, Content::NoRecord},
        {"a new data file, the second key's header lost",
         data,
         with(index, 1060, Bytes(28, 0)),
         {},
         Content::NoRecord},
        {"a new data file and index, a dialog file of 1 byte", data, index, Bytes{0}, Content::NoRecord},
        {"a new data file a start stamped, an index cut short", with(data, 24, Le32(0x5EED)),
         first(index, 1000), Bytes{0}, Content::NoRecord},
        {"a record counted", with(with(data, 8, Le32(1)), 464 + 4, Le32(1)), index, {}, Content::Records},
        {"a byte past record 0", with(data, 464 + 100, {1}), {}, {}, Content::Records},
        {"a byte of record 0 past its header", with(data, 300, {1}), {}, {}, Content::Records},
        {"marked in use", with(data, 20, {1}), {}, {}, Content::Records},
        {"another record length", with(data, 12, Le32(465)), {}, {}, Content::Records},
        {"an index with a page", data, with(index, index.size() + 10, {1}), {}, Content::Records},
        {"an index with an entry counted", data, with(index, 22, Le32(1)), {}, Content::Records},
        {"a dialog file with a journal's tag", data, index, Bytes{0, 0xE8, 0x03}, Content::Records},
        {"a dialog file with a journal beside no data file", {}, {}, Bytes{0, 0xE8, 0x03}, Content::Records},
    };
    const auto put = [](const std::string& path, const File& bytes) {
        ::unlink(path.c_str());
        if (bytes) test::WriteWholeFile(path, *bytes);
    };
    const TKeySpecs keys = test::Keys({{8, false}, {8, true}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        put(dat, row.dat);
        put(ix, row.ix);
        put(dia, row.dia);
        // The check is given the expected record length and keys, so a data file declaring
        // 465-byte records counts as possibly the user's.
        EXPECT_EQ(FbCheckFileSetContent(FbCheckFiles(name), 464, 2, keys), row.content);
        // Only what holds no record is removed, and all of it.
        FbRemoveRecordlessFiles(name, 464, 2, keys);
        // Where records may exist, the removal refuses with kAccessNotPossible, and every file,
        // present or absent, stays exactly as it was put.
        if (row.content == Content::Records) {
            EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
            for (const auto& [path, bytes] : {std::pair{dat, row.dat}, {ix, row.ix}, {dia, row.dia}}) {
                EXPECT_EQ(FileExists(path), bytes.has_value()) << path;
                if (bytes) {
                    EXPECT_EQ(test::ReadWholeFile(path), *bytes) << path;
                }
            }
        } else {
            EXPECT_TRUE(FbOk) << FbErrorCode;
            EXPECT_TRUE(NoFilesLeft());
        }
    }

    // A data file that is a link, or that another open holds, may be the user's.
    put(dat, data);
    put(ix, {});
    put(dia, {});
    platform::FileHandle held = -1;
    // An exclusive open from this process is enough to make the same bytes count as possibly the
    // user's. Closing it makes them NoRecord again.
    ASSERT_EQ(platform::Files().Open(dat, platform::FileDisposition::OpenExisting,
                                     platform::FileAccess::ReadOnly, platform::FileSharing::Exclusive, held),
              win32::kSuccess);
    EXPECT_EQ(FbCheckFileSetContent(FbCheckFiles(name), 464, 2, keys), Content::Records);
    platform::Files().Close(held);
    EXPECT_EQ(FbCheckFileSetContent(FbCheckFiles(name), 464, 2, keys), Content::NoRecord);
    const std::string elsewhere = folder.File("elsewhere.DAT");
    // The data file is moved elsewhere and a link left in its place; a link at the data name also
    // counts as Records.
    ASSERT_EQ(::rename(dat.c_str(), elsewhere.c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), dat.c_str()), 0);
    EXPECT_EQ(FbCheckFileSetContent(FbCheckFiles(name), 464, 2, keys), Content::Records);
}

TEST_F(Lifecycle, AFailedCreateLeavesNoFilesBehind) {
    struct Row {
        const char* name;
        FileCall call;
        int nth;
        const char* suffix;
    };
    // The suffix picks out which file's calls are counted. So "data header" fails the second write
    // to the .DAT file, and "index key header" fails the third write to the .IX file. Rows with no
    // suffix count folder flushes.
    const Row rows[] = {
        {"data file create", FileCall::Open, 1, ".DAT"},
        {"data zero-fill", FileCall::Write, 1, ".DAT"},
        {"data header", FileCall::Write, 2, ".DAT"},
        {"data flush", FileCall::Flush, 1, ".DAT"},
        {"data close", FileCall::Close, 1, ".DAT"},
        {"index file create", FileCall::Open, 1, ".IX"},
        {"index row 0", FileCall::Write, 1, ".IX"},
        {"index key header", FileCall::Write, 3, ".IX"},
        {"index flush", FileCall::Flush, 1, ".IX"},
        {"index close", FileCall::Close, 1, ".IX"},
        {"folder flush", FileCall::FlushFolder, 1, ""},
        {"folder flush after the old files", FileCall::FlushFolder, 3, ""},
        {"folder flush after the data file", FileCall::FlushFolder, 4, ""},
        {"last folder flush", FileCall::FlushFolder, 5, ""},
    };
    for (const Row& row : rows) {
        test::FaultyFileOps files;
        files.FailNth(row.call, row.nth, win32::kIoDevice, row.suffix);
        Create();
        // Whichever step fails, the create reports an error and leaves none of the three files.
        EXPECT_FALSE(FbOk) << row.name;
        EXPECT_NE(FbErrorCode, 0) << row.name;
        EXPECT_TRUE(NoFilesLeft()) << row.name;
    }
    // Nothing was left open either: the files can be made and opened now.
    Create();
    Open();
    EXPECT_TRUE(FbOk) << FbErrorCode;
}

TEST_F(Lifecycle, OpenRefusesMissingAndDamagedFiles) {
    Fileblock* const untouched = reinterpret_cast<Fileblock*>(0x1234);
    // fb is set to a sentinel that is never dereferenced. A refused open must leave the caller's
    // pointer exactly as it was.
    fb = untouched;
    Open();
    EXPECT_EQ(FbErrorCode, fberr::kFileNotFound);
    EXPECT_EQ(fb, untouched);
    FbOpen(fb, folder.File("no/zelp.DAT"), false, false, false, false);
    EXPECT_EQ(FbErrorCode, fberr::kInvalidPathName);
    EXPECT_EQ(fb, untouched);
    fb = nullptr;

    struct Row {
        const char* name;
        std::function<void(Lifecycle&)> damage;
        std::int32_t code;
    };
    // Each row damages a closed set holding three records. Record count 4 is more than the three
    // stored, free count 9 is above the records, and page size 1061 does not match the 1060 the
    // set was made with. Offset 20 is the in-use byte and offset 16 the key count.
    const Row rows[] = {
        {"index file missing", [](Lifecycle& t) { ::unlink(t.ix.c_str()); }, fberr::kFileDefect},
        {"in use", [](Lifecycle& t) { test::PatchFile(t.dat, 20, {1}); }, fberr::kFileDefect},
        {"record length 21", [](Lifecycle& t) { test::PatchFile(t.dat, 12, Le32(21)); }, fberr::kFileDefect},
        {"more records than the file holds", [](Lifecycle& t) { test::PatchFile(t.dat, 8, Le32(4)); },
         fberr::kFileDefect},
        {"free count above the records", [](Lifecycle& t) { test::PatchFile(t.dat, 4, Le32(9)); },
         fberr::kFileDefect},
        {"101 keys", [](Lifecycle& t) { test::PatchFile(t.dat, 16, Le32(101)); }, fberr::kTooManyKeys},
        {"key page size", [](Lifecycle& t) { test::PatchFile(t.ix, 12, Le32(1061)); },
         fberr::kPageSizeIncompatible},
    };
    for (const Row& row : rows) {
        Create();
        Open();
        std::int32_t n = 0;
        for (unsigned char c : {'a', 'b', 'c'})
            FbAppendRecord(fb, n, test::RecordBytes(464, c));
        Close();
        row.damage(*this);
        Open();
        EXPECT_FALSE(FbOk) << row.name;
        EXPECT_EQ(FbErrorCode, row.code) << row.name;
        EXPECT_EQ(fb, nullptr) << row.name;
        // The failed open left nothing registered with the engine.
        EXPECT_TRUE(storage::Engine().openList.empty()) << row.name;
    }
}

TEST_F(Lifecycle, OpenReadsTheNumberOfKeysFromItsLowByte) {
    Create();
    // The low byte of 0x7F030102 is 2. Only that byte is read as the key count, so key 2 is valid
    // and key 3 is not, and the close writes the field back as a plain 2.
    test::PatchFile(dat, 16, Le32(0x7F030102)); // 2 keys, the upper bytes not significant
    Open();
    ASSERT_TRUE(FbOk) << FbErrorCode;
    FbInsertKey(fb, 2, 1, "       1");
    EXPECT_TRUE(FbOk) << FbErrorCode;
    FbInsertKey(fb, 3, 1, "       1");
    EXPECT_EQ(FbErrorCode, fberr::kInvalidKeyNumber);
    Close();
    EXPECT_EQ(test::BytesAt(dat, 16, 4), Le32(2));
}

TEST_F(Lifecycle, OpenAndCloseWithoutAChangeRewriteTheSameHeader) {
    Create();
    Open();
    std::int32_t n = 0;
    for (unsigned char c : {'a', 'b'})
        FbAppendRecord(fb, n, test::RecordBytes(464, c));
    FbFreeRecord(fb, 1);
    Close();
    const Bytes header = test::BytesAt(dat, 0, 21);
    // After two appends and freeing record 1 the header reads: first free 1, free count 1, records
    // 2, length 464, keys 2, in use 0. An open and close with no change must write back the same
    // 21 bytes.
    EXPECT_EQ(header, Concat({Le32(1), Le32(1), Le32(2), Le32(464), Le32(2), {0}}));
    Open();
    ASSERT_TRUE(FbOk);
    Close();
    EXPECT_EQ(test::BytesAt(dat, 0, 21), header);

    Open();
    Fileblock* stale = fb;
    Close();
    EXPECT_EQ(fb, nullptr);
    // Closing a pointer that was already closed, or a null one, reports kInvalidFileblock.
    FbClose(stale);
    EXPECT_EQ(FbErrorCode, fberr::kInvalidFileblock);
    FbClose(fb);
    EXPECT_EQ(FbErrorCode, fberr::kInvalidFileblock);
}

TEST_F(Lifecycle, ASecondOpenIsRefusedInThisProcessAndInAnother) {
    Create();
    Open();
    ASSERT_TRUE(FbOk);
    Fileblock* second = reinterpret_cast<Fileblock*>(0x1234);
    // Both a writable and a read-only second open in the same process are refused with
    // kAccessNotPossible and leave the sentinel in place. The first Fileblock keeps working and
    // still has no records.
    FbOpen(second, name, false, false, false, false);
    EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
    EXPECT_EQ(second, reinterpret_cast<Fileblock*>(0x1234));
    FbOpen(second, name, true, false, false, false);
    EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
    EXPECT_EQ(FbLiveRecordCount(fb), 0);
    EXPECT_TRUE(FbOk);

    // The child's exit code carries the result: 0 if it opened, 1 if refused with
    // kAccessNotPossible, 2 for any other error. The parent returns -1 if the child did not exit
    // normally. The child is refused while the first open lasts and succeeds after the close.
    const auto openInChild = [this] {
        const pid_t child = ::fork();
        if (child == 0) {
            Fileblock* other = nullptr;
            FbOpen(other, name, false, false, false, false);
            ::_exit(FbOk ? 0 : FbErrorCode == fberr::kAccessNotPossible ? 1 : 2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(openInChild(), 1);
    Close();
    EXPECT_EQ(openInChild(), 0);
}

TEST_F(Lifecycle, AFailedOpenClosesWhatItOpened) {
    Create();
    struct Row {
        const char* name;
        FileCall call;
        int nth;
        const char* suffix;
        platform::SystemError error;
        std::int32_t code;
    };
    // Each system error is mapped to a code of its own. kAccessDenied on the data file gives
    // kAccessNotPossible but on the index gives kFileDefect, and kTooManyOpenFiles keeps its
    // meaning.
    const Row rows[] = {
        {"data open", FileCall::Open, 1, ".DAT", win32::kAccessDenied, fberr::kAccessNotPossible},
        {"data header read", FileCall::Read, 1, ".DAT", win32::kIoDevice, fberr::kAccessNotPossible},
        {"index open", FileCall::Open, 1, ".IX", win32::kAccessDenied, fberr::kFileDefect},
        {"index open, no handles", FileCall::Open, 1, ".IX", win32::kTooManyOpenFiles,
         fberr::kTooManyOpenFiles},
        {"key header read", FileCall::Read, 1, ".IX", win32::kIoDevice, fberr::kAccessNotPossible},
        {"data size", FileCall::Size, 1, ".DAT", win32::kInvalidHandle, fberr::kInvalidHandle},
        {"dialog open", FileCall::Open, 1, ".DIA", win32::kAccessDenied, fberr::kAccessNotPossible},
    };
    for (const Row& row : rows) {
        {
            // FaultyFileOps is scoped to this inner block, so the retry below runs without faults.
            // Its success, and the absence of a dialog file after it, show that the failed open
            // released what it had opened.
            test::FaultyFileOps files;
            files.FailNth(row.call, row.nth, row.error, row.suffix);
            Open();
            EXPECT_EQ(FbErrorCode, row.code) << row.name;
            EXPECT_EQ(fb, nullptr) << row.name;
        }
        // Nothing stayed open: the next open succeeds.
        Open();
        EXPECT_TRUE(FbOk) << row.name << " " << FbErrorCode;
        Close();
        EXPECT_FALSE(FileExists(dia)) << row.name;
    }
}

TEST_F(Lifecycle, ALeftoverDialogFileIsExamined) {
    Create();
    // (2 + 1) / 8 + 1 = 0 + 1 = 1, so the clean station table below is 3 + 1 = 4 bytes.
    const std::int32_t b = (2 + 1) / 8 + 1;
    struct Row {
        const char* name;
        Bytes content;
        bool readOnly;
        std::int32_t code;
        bool kept;
    };
    Bytes cleanTable = {0, 0xD0, 0x07};
    cleanTable.resize(3 + b, 0);
    // A writable open removes a one-byte, empty or clean-table dialog file. A read-only open keeps
    // the one byte. A journal is kept and refused, with kRepairFailed or, when read-only,
    // kNoDialogReadOnly. Two bytes give kReadError and are kept.
    const Row rows[] = {
        {"one byte", {0}, false, 0, false},
        {"empty, cut short while made", {}, false, 0, false},
        {"clean station table", cleanTable, false, 0, false},
        {"one byte, read-only", {0}, true, 0, true},
        {"journal", Concat({{0}, {0x88, 0x13}, Bytes(40, 0)}), false, fberr::kRepairFailed, true},
        {"journal, read-only", Concat({{0}, {0xE8, 0x03}, Bytes(34, 0)}), true, fberr::kNoDialogReadOnly,
         true},
        {"two bytes", {0, 0xD0}, false, fberr::kReadError, true},
    };
    for (const Row& row : rows) {
        test::WriteWholeFile(dia, row.content);
        Open(row.readOnly);
        EXPECT_EQ(FbErrorCode, row.code) << row.name;
        // fb is set exactly when the open succeeds.
        EXPECT_EQ(fb != nullptr, row.code == 0) << row.name;
        if (fb) Close();
        EXPECT_EQ(FileExists(dia), row.kept) << row.name;
        if (FileExists(dia)) {
            EXPECT_EQ(test::ReadWholeFile(dia), row.content) << row.name;
        }
        ::unlink(dia.c_str());
    }
}

TEST_F(Lifecycle, NetworkAndSaveModeFlags) {
    Create();
    // The network flag in single-user mode asks for the dialog file: it is made, kept open
    // with the Fileblock and closed with it.
    Open(false, true);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    EXPECT_EQ(test::ReadWholeFile(dia).size(), 1u);
    EXPECT_TRUE(storage::FileblockOf(fb)->dialogFile.IsOpen());
    Close();
    Open(true, true);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    Close();
    // A read-only network open leaves the dialog file in place; the next plain open removes it.
    EXPECT_TRUE(FileExists(dia));
    Open();
    ASSERT_TRUE(FbOk);
    Close();
    EXPECT_FALSE(FileExists(dia));
    // A read-only open cannot make the dialog file it would need.
    Open(true, true);
    EXPECT_EQ(FbErrorCode, fberr::kNoDialogReadOnly);

    // Save mode: each change reaches the disk whole, the file never reads as in use, and the
    // dialog file stays with the Fileblock, its one byte alone between changes.
    Open(false, false, true);
    ASSERT_TRUE(FbOk);
    EXPECT_EQ(test::ReadWholeFile(dia), Bytes{0});
    std::int32_t n = 0;
    FbAppendRecord(fb, n, test::RecordBytes(464, 'a'));
    // The new record count is already on disk after the append, and the in-use byte at offset 20
    // still reads 0.
    EXPECT_EQ(test::BytesAt(dat, 8, 4), Le32(1));
    EXPECT_EQ(test::BytesAt(dat, 20, 1), Bytes{0});
    EXPECT_EQ(test::ReadWholeFile(dia), Bytes{0});
    FbInsertKey(fb, 1, n, "       1");
    FbFreeRecord(fb, n);
    EXPECT_TRUE(FbOk);
    EXPECT_EQ(test::ReadWholeFile(dia), Bytes{0});
    Close();
    EXPECT_EQ(test::ReadWholeFile(dia), Bytes{0}) << "at rest";
    // A reader that follows the dialog file's layout opens it read-only as it stands.
    Open(true);
    EXPECT_TRUE(FbOk) << FbErrorCode;
    Close();
    EXPECT_TRUE(FileExists(dia));
    ::unlink(dia.c_str());

    FbStopEngine();
    ASSERT_EQ(FbStartEngine(2, 8), 8);
    // In network mode the dialog file carries the station table: 3 + 51 stations x 1 byte.
    Open(false, true);
    ASSERT_TRUE(FbOk) << FbErrorCode;
    Close();
    EXPECT_EQ(test::ReadWholeFile(dia).size(), 54u);
    FbStopEngine();
    ASSERT_EQ(FbStartEngine(0, 8), 8);
    Open();
    EXPECT_TRUE(FbOk);
    Close();
    EXPECT_FALSE(FileExists(dia)) << "a clean station table is removed by a single-user open";
}

TEST_F(Lifecycle, CloseBringsTheRecordsAndTheIndexToTheDiskBeforeTheCleanHeader) {
    Create();
    Open();
    ASSERT_TRUE(FbOk);
    test::FileCallLog log;
    // 300 appends, key inserts and rewrites leave index pages and rewritten records for the close
    // to write. The log is cleared just before the close, so only the close's calls remain in it.
    for (std::int32_t n = 1; n <= 300; ++n) {
        std::int32_t record = 0;
        FbAppendRecord(fb, record, test::RecordBytes(464, 'a', n));
        FbInsertKey(fb, 1, record, "    " + std::to_string(1000 + n));
        FbWriteRecord(fb, record, test::RecordBytes(464, 'b', n));
    }
    ASSERT_TRUE(FbOk);
    log.entries.clear();
    Close();
    using Kind = test::FileCallLog::Kind;
    const auto& entries = log.entries;
    // The clean header is the 21-byte write at offset 0 of the data file whose in-use byte, the
    // last of the 21, is 0.
    const auto header = std::find_if(entries.begin(), entries.end(), [this](const auto& e) {
        return e.path == dat && e.kind == Kind::Write && e.offset == 0 && e.bytes.size() == 21 &&
               e.bytes[20] == 0;
    });
    ASSERT_NE(header, entries.end()) << "the clean header";
    // Finds the last call of this kind on this path before the clean header, or end() if there is
    // none.
    const auto lastBefore = [&](const std::string& path, Kind kind) {
        auto found = entries.end();
        for (auto it = entries.begin(); it != header; ++it)
            if (it->path == path && it->kind == kind) found = it;
        return found;
    };
    const auto indexWrite = lastBefore(ix, Kind::Write);
    const auto indexFlush = lastBefore(ix, Kind::Flush);
    const auto dataFlush = lastBefore(dat, Kind::Flush);
    ASSERT_NE(indexWrite, entries.end()) << "the cached pages are written at the close";
    ASSERT_NE(indexFlush, entries.end()) << "the index is flushed before the clean header";
    // The log's iterators keep call order, so the index flush must come after the index's last
    // write.
    EXPECT_GT(indexFlush, indexWrite);
    ASSERT_NE(dataFlush, entries.end()) << "the rewritten records are flushed before the clean header";
    EXPECT_TRUE(std::any_of(header, entries.end(), [this](const auto& e) {
        return e.path == dat && e.kind == Kind::Flush;
    })) << "the clean header itself reaches the disk";
}

TEST_F(Lifecycle, AFailedHeaderWriteAtCloseKeepsTheFileblockOpen) {
    Create();
    test::FaultyFileOps files;
    Open();
    std::int32_t n = 0;
    FbAppendRecord(fb, n, test::RecordBytes(464, 'a'));
    FbInsertKey(fb, 1, n, "       1");
    ASSERT_TRUE(FbOk) << FbErrorCode;

    for (const char* suffix : {".IX", ".DAT"}) {
        // A close whose first write fails, on the index or on the data file, keeps the Fileblock:
        // the pointer is unchanged, its record is still there, and the in-use byte on disk is
        // still 1, so the set is not marked clean over pages that were never written.
        files.FailNth(FileCall::Write, 1, win32::kDiskFull, suffix);
        Fileblock* handle = fb;
        FbClose(fb);
        EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible) << suffix;
        EXPECT_EQ(fb, handle) << suffix;
        EXPECT_EQ(FbLiveRecordCount(fb), 1) << suffix;
        EXPECT_EQ(test::BytesAt(dat, 20, 1), Bytes{1}) << suffix;
    }
    // A failing data flush also keeps it open. The clean close and the reopen after it find key 1
    // still pointing at record 1.
    files.FailNth(FileCall::Flush, 1, win32::kIoDevice, ".DAT");
    FbClose(fb);
    EXPECT_EQ(FbErrorCode, fberr::kAccessNotPossible);
    ASSERT_NE(fb, nullptr);
    Close();
    Open();
    std::int32_t reference = 0;
    FbFindKey(fb, 1, reference, "       1");
    EXPECT_TRUE(FbOk);
    EXPECT_EQ(reference, 1);
}

TEST_F(Lifecycle, AFailedReleaseOfTheFilesStillEndsTheHandle) {
    Create();
    test::FaultyFileOps files;
    Open();
    files.FailNth(FileCall::Close, 1, win32::kIoDevice, ".IX");
    // A failure releasing the index file still ends the Fileblock. The error is
    // kNotCorrectlyClosed, but fb is nullptr, the openList is empty, the header was already
    // written clean with in-use 0, and a new open succeeds.
    FbClose(fb);
    EXPECT_EQ(FbErrorCode, fberr::kNotCorrectlyClosed);
    EXPECT_EQ(fb, nullptr);
    EXPECT_TRUE(storage::Engine().openList.empty());
    EXPECT_EQ(test::BytesAt(dat, 20, 1), Bytes{0});
    Open();
    EXPECT_TRUE(FbOk);
}

} // namespace
