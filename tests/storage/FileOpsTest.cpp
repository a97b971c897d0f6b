/*
 * Exercises the POSIX implementation of platform::FileOps and the Win32-style codes it returns:
 * opens with dispositions and sharing modes, positional reads and writes, byte-range locks, folder
 * holds, inspecting what stands at a name, no-replace renames, the guarded removal of leftover
 * files, and copies out of mapped views that survive a shrunk file. Each test works inside its own
 * TempFolder. Cross-process behaviour is checked by forking a child that reports through its exit
 * status, or through HoldingProcess, which keeps a hold alive for the length of a scope. One test
 * checks FaultyFileOps itself, the fault injector the storage tests rely on, by calling through
 * platform::Files() while an instance is in scope.
 */
#include "FaultyFileOps.h"
#include "FileSystemShim.h"
#include "TempFolder.h"
#include "support/AsOrdinaryUser.h"
#include "support/HoldingProcess.h"

#include "platform/FileOps.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::FileAccess;
using platform::FileDisposition;
using platform::FileHandle;
using platform::FileSharing;
namespace win32 = platform::win32;

// Calls the POSIX implementation directly rather than platform::Files(), which the FaultyFileOps
// test below shows can be redirected to failing calls; these tests need the real behaviour.
platform::FileOps& Posix() {
    return platform::PosixFiles();
}

// EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a value.
// A failed open is recorded without stopping the test, and the handle then stays at its starting
// value of -1.
FileHandle OpenOrDie(const std::string& path, FileDisposition disposition,
                     FileSharing sharing = FileSharing::Exclusive) {
    FileHandle handle = -1;
    EXPECT_EQ(Posix().Open(path, disposition, FileAccess::ReadWrite, sharing, handle), win32::kSuccess);
    return handle;
}

TEST(FileOps, MissingFileAndMissingFolderAreTold) {
    test::TempFolder folder;
    // Starts at 7 rather than -1, so the check below proves that a failed Open writes -1 itself
    // instead of leaving the handle as it was.
    FileHandle handle = 7;
    EXPECT_EQ(Posix().Open(folder.File("absent.DAT"), FileDisposition::OpenExisting, FileAccess::ReadWrite,
                           FileSharing::Exclusive, handle),
              win32::kFileNotFound);
    EXPECT_EQ(handle, -1);
    // A missing parent folder is told apart from a missing file: kPathNotFound rather than
    // kFileNotFound, for an open of an existing file as well as for a create.
    EXPECT_EQ(Posix().Open(folder.File("no/such/absent.DAT"), FileDisposition::OpenExisting,
                           FileAccess::ReadWrite, FileSharing::Exclusive, handle),
              win32::kPathNotFound);
    EXPECT_EQ(Posix().Open(folder.File("no/absent.DAT"), FileDisposition::CreateAlways, FileAccess::ReadWrite,
                           FileSharing::Exclusive, handle),
              win32::kPathNotFound);
    EXPECT_EQ(Posix().Delete(folder.File("absent.DAT")), win32::kFileNotFound);
    // A 5000-character name is far beyond what the system accepts, and the expectation is
    // kPathNotFound, the same code a missing folder gives.
    EXPECT_EQ(Posix().Open(folder.File(std::string(5000, 'x')), FileDisposition::CreateAlways,
                           FileAccess::ReadWrite, FileSharing::Exclusive, handle),
              win32::kPathNotFound);
    // The three-character string holds an embedded NUL, which cannot be passed to the system as a
    // path; it must be reported as kInvalidName.
    EXPECT_EQ(Posix().Open(folder.File(std::string("a\0b", 3)), FileDisposition::CreateAlways,
                           FileAccess::ReadWrite, FileSharing::Exclusive, handle),
              win32::kInvalidName);
}

TEST(FileOps, APipeOrAFolderInTheFilesPlaceIsRefusedWithoutWaiting) {
    test::TempFolder folder;
    const std::string pipe = folder.File("zelp.DAT");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const FileAccess access : {FileAccess::ReadOnly, FileAccess::ReadWrite}) {
        // In a child with an alarm: an open that waits for a writer is killed, not hung.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child exits 0 only for a refusal that leaves the handle at -1. Any other result
        // gives exit 1, and an Open that blocks waiting for the pipe's other end is killed by
        // SIGALRM after 5 seconds; both show up as a failing status in the parent instead of a
        // hung test.
        if (child == 0) {
            ::alarm(5);
            FileHandle handle = -1;
            const auto error =
                Posix().Open(pipe, FileDisposition::OpenExisting, access, FileSharing::Exclusive, handle);
            ::_exit(error == win32::kAccessDenied && handle == -1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    FileHandle handle = -1;
    // With an empty name the path is the temporary folder's own, so this checks that a folder in
    // the file's place is refused with kAccessDenied as well.
    EXPECT_EQ(Posix().Open(folder.File(""), FileDisposition::OpenExisting, FileAccess::ReadOnly,
                           FileSharing::Exclusive, handle),
              win32::kAccessDenied);
}

// An exclusive open behaves like a Win32 share mode of none: while the first handle is open, a
// second exclusive open, a shared open, a create-always and a delete all get kSharingViolation.
TEST(FileOps, UnsharedOpenExcludesEveryOtherOpenAndTheDelete) {
    test::TempFolder folder;
    const std::string path = folder.File("zelp.DAT");
    const FileHandle first = OpenOrDie(path, FileDisposition::CreateAlways);
    std::size_t done = 0;
    // Three bytes are written first, so the size check after the refused create-always can show
    // that nothing was truncated.
    ASSERT_EQ(Posix().Write(first, 0, "abc", 3, done), win32::kSuccess);

    struct Case {
        const char* name;
        FileDisposition disposition;
        FileSharing sharing;
    };
    for (const Case& c : {Case{"open unshared", FileDisposition::OpenExisting, FileSharing::Exclusive},
                          Case{"open shared", FileDisposition::OpenExisting, FileSharing::Shared},
                          Case{"create", FileDisposition::CreateAlways, FileSharing::Exclusive}}) {
        FileHandle second = -1;
        EXPECT_EQ(Posix().Open(path, c.disposition, FileAccess::ReadWrite, c.sharing, second),
                  win32::kSharingViolation)
            << c.name;
    }
    EXPECT_EQ(Posix().Delete(path), win32::kSharingViolation);
    // The refused create-always left the content alone.
    std::int64_t size = 0;
    ASSERT_EQ(Posix().Size(first, size), win32::kSuccess);
    EXPECT_EQ(size, 3);

    // Another process is refused as well.
    const pid_t child = ::fork();
    // The child's exit code carries the result: 0 only when its read-only exclusive open is
    // refused with kSharingViolation.
    if (child == 0) {
        FileHandle other = -1;
        const auto error = Posix().Open(path, FileDisposition::OpenExisting, FileAccess::ReadOnly,
                                        FileSharing::Exclusive, other);
        ::_exit(error == win32::kSharingViolation ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // After the close the name is free again: the delete succeeds and the file is gone.
    ASSERT_EQ(Posix().Close(first), win32::kSuccess);
    EXPECT_EQ(Posix().Delete(path), win32::kSuccess);
    EXPECT_FALSE(test::FileExists(path));
}

TEST(FileOps, SharedOpensCoexist) {
    test::TempFolder folder;
    const std::string path = folder.File("net.DAT");
    // Shared opens coexist with each other, but an exclusive open is still refused while any
    // shared one is open.
    const FileHandle a = OpenOrDie(path, FileDisposition::CreateAlways, FileSharing::Shared);
    FileHandle b = -1;
    EXPECT_EQ(
        Posix().Open(path, FileDisposition::OpenExisting, FileAccess::ReadWrite, FileSharing::Shared, b),
        win32::kSuccess);
    FileHandle c = -1;
    EXPECT_EQ(
        Posix().Open(path, FileDisposition::OpenExisting, FileAccess::ReadWrite, FileSharing::Exclusive, c),
        win32::kSharingViolation);
    Posix().Close(a);
    Posix().Close(b);
}

TEST(FileOps, DescriptorsAreNotInheritedByPrograms) {
    test::TempFolder folder;
    const FileHandle handle = OpenOrDie(folder.File("x.DAT"), FileDisposition::CreateAlways);
    // FD_CLOEXEC keeps the descriptor out of programs started with exec, so such a program cannot
    // keep the file open after this process closes it.
    EXPECT_TRUE(::fcntl(handle, F_GETFD) & FD_CLOEXEC);
    Posix().Close(handle);
}

TEST(FileOps, ReadsAtOffsetsAndStopsAtTheEnd) {
    test::TempFolder folder;
    const FileHandle handle = OpenOrDie(folder.File("x.DAT"), FileDisposition::CreateAlways);
    std::size_t done = 0;
    // 5000000000 is beyond 2^32, so this checks 64-bit offsets. Writing 3 bytes there makes the
    // file 5000000003 bytes long.
    ASSERT_EQ(Posix().Write(handle, 5000000000LL, "xyz", 3, done), win32::kSuccess);
    EXPECT_EQ(done, 3u);
    std::int64_t size = 0;
    ASSERT_EQ(Posix().Size(handle, size), win32::kSuccess);
    EXPECT_EQ(size, 5000000003LL);
    char buffer[8] = {};
    // A read of 8 bytes from 5000000001 finds only the 2 that remain before the end. It still
    // returns kSuccess, with done set to 2, rather than an error.
    ASSERT_EQ(Posix().Read(handle, 5000000001LL, buffer, 8, done), win32::kSuccess);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(std::string(buffer, 2), "yz");
    ASSERT_EQ(Posix().Truncate(handle, 10), win32::kSuccess);
    ASSERT_EQ(Posix().Size(handle, size), win32::kSuccess);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(Posix().Flush(handle), win32::kSuccess);
    // FlushFolder is given the file's path, not the folder's, and succeeds for a file in an
    // existing folder.
    EXPECT_EQ(Posix().FlushFolder(folder.File("x.DAT")), win32::kSuccess);
    Posix().Close(handle);
    // A read through the closed handle returns kInvalidHandle.
    EXPECT_EQ(Posix().Read(handle, 0, buffer, 1, done), win32::kInvalidHandle);
}

TEST(FileOps, ByteRangeLocksExcludeOtherOpens) {
    test::TempFolder folder;
    const std::string path = folder.File("net.DIA");
    const FileHandle a = OpenOrDie(path, FileDisposition::CreateAlways, FileSharing::Shared);
    FileHandle b = -1;
    ASSERT_EQ(
        Posix().Open(path, FileDisposition::OpenExisting, FileAccess::ReadWrite, FileSharing::Shared, b),
        win32::kSuccess);
    // Locks belong to the handle, not to the process. Two handles of one process conflict on byte
    // 3, while byte 4 next to it is free. Once a has unlocked byte 3, b can take it.
    EXPECT_EQ(Posix().LockRange(a, 3, 1), win32::kSuccess);
    EXPECT_EQ(Posix().LockRange(b, 3, 1), win32::kLockViolation);
    EXPECT_EQ(Posix().LockRange(b, 4, 1), win32::kSuccess);
    EXPECT_EQ(Posix().UnlockRange(a, 3, 1), win32::kSuccess);
    EXPECT_EQ(Posix().LockRange(b, 3, 1), win32::kSuccess);
    Posix().Close(a);
    Posix().Close(b);
}

TEST(FileOps, AFolderHoldExcludesEveryOtherHoldAndAddsNothingToTheFolder) {
    test::TempFolder folder;
    const std::string path = folder.File("zelp.DAT");
    FileHandle first = -1, second = -1;
    // A hold is taken through the path of any file in the folder and covers the whole folder. A
    // second hold through zelp.IX in the same folder is refused and leaves second at -1, and a
    // hold from another process is refused too.
    ASSERT_EQ(Posix().HoldFolder(path, first), win32::kSuccess);
    EXPECT_EQ(Posix().HoldFolder(folder.File("zelp.IX"), second), win32::kSharingViolation);
    EXPECT_EQ(second, -1);
    {
        // The child reports whether it was refused.
        test::HoldingProcess refused([&] {
            FileHandle hold = -1;
            return Posix().HoldFolder(path, hold) == win32::kSharingViolation;
        });
        EXPECT_TRUE(refused.Holding());
    }
    Posix().ReleaseFolder(first);
    ASSERT_EQ(Posix().HoldFolder(path, second), win32::kSuccess);
    Posix().ReleaseFolder(second);
    // After the release the folder is still empty, so the hold left no file of its own behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    // A hold through a folder that does not exist fails; the test does not say with which code.
    EXPECT_NE(Posix().HoldFolder(folder.File("gone/zelp.DAT"), second), win32::kSuccess);
}

TEST(FaultyFileOps, FailsTheNthCallAndDropsUnflushedWrites) {
    test::TempFolder folder;
    const std::string path = folder.File("x.DAT");
    test::FaultyFileOps files;
    // Only the second write fails with kDiskFull: the first and third succeed, and Count sees all
    // three attempts. ShortNth makes the first read return 1 byte of the 4 asked for, still with
    // kSuccess.
    files.FailNth(test::FileCall::Write, 2, win32::kDiskFull);
    FileHandle handle = -1;
    ASSERT_EQ(platform::Files().Open(path, FileDisposition::CreateAlways, FileAccess::ReadWrite,
                                     FileSharing::Exclusive, handle),
              win32::kSuccess);
    std::size_t done = 0;
    EXPECT_EQ(platform::Files().Write(handle, 0, "ab", 2, done), win32::kSuccess);
    EXPECT_EQ(platform::Files().Flush(handle), win32::kSuccess);
    EXPECT_EQ(platform::Files().Write(handle, 2, "cd", 2, done), win32::kDiskFull);
    EXPECT_EQ(platform::Files().Write(handle, 2, "ef", 2, done), win32::kSuccess);
    files.ShortNth(test::FileCall::Read, 1, 1);
    char buffer[4] = {};
    EXPECT_EQ(platform::Files().Read(handle, 0, buffer, 4, done), win32::kSuccess);
    EXPECT_EQ(done, 1u);
    platform::Files().Close(handle);
    // Before the drop the file holds 4 bytes: "ab", then "ef" at offset 2 in place of the failed
    // "cd".
    EXPECT_EQ(test::ReadWholeFile(path).size(), 4u);
    // DropUnflushedWrites takes the file back to its state at the last flush. "ab" was flushed and
    // "ef" was not, so 4 bytes become 2.
    files.DropUnflushedWrites();
    const auto bytes = test::ReadWholeFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab");
    EXPECT_EQ(files.Count(test::FileCall::Write), 3);
}

} // namespace

namespace {

TEST(FileOps, InspectTellsWhatStandsAtANameAndChangesNothing) {
    test::TempFolder folder;
    const std::string file = folder.File("plain.DAT");
    test::WriteWholeFile(file, {1, 2, 3});
    ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.File("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(file.c_str(), folder.File("to-plain").c_str()), 0);
    ASSERT_EQ(::symlink(folder.File("gone/x").c_str(), folder.File("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", folder.File("to-device").c_str()), 0);
    using platform::PathKind;
    // A live link is judged by its target (PlainFile). A link with no target is DanglingLink.
    // Pipes, folders and a link to a device are all NotPlain. A missing parent folder is simply
    // Missing.
    const std::pair<const char*, PathKind> rows[] = {
        {"absent", PathKind::Missing},        {"no/such/absent", PathKind::Missing},
        {"plain.DAT", PathKind::PlainFile},   {"to-plain", PathKind::PlainFile},
        {"dangling", PathKind::DanglingLink}, {"pipe", PathKind::NotPlain},
        {"folder", PathKind::NotPlain},       {"to-device", PathKind::NotPlain},
    };
    for (const auto& [name, kind] : rows)
        EXPECT_EQ(Posix().Inspect(folder.File(name)), kind) << name;
    // The data file's bytes are unchanged, so inspecting it neither truncated nor rewrote it.
    EXPECT_EQ(test::ReadWholeFile(file), (std::vector<unsigned char>{1, 2, 3}));
}

// A create never goes through a link: one that leads nowhere would make a file wherever it
// points, and one that leads to a file would empty it.
TEST(FileOps, CreateRefusesALinkAndLeavesWhatItPointsTo) {
    test::TempFolder folder;
    const std::string target = folder.File("target.DAT");
    test::WriteWholeFile(target, {9});
    ASSERT_EQ(::symlink(target.c_str(), folder.File("live").c_str()), 0);
    ASSERT_EQ(::symlink(folder.File("made-there").c_str(), folder.File("dangling").c_str()), 0);
    for (const char* name : {"live", "dangling"}) {
        // Starts at 7 again, so the -1 below proves Open cleared the handle.
        FileHandle handle = 7;
        EXPECT_EQ(Posix().Open(folder.File(name), FileDisposition::CreateAlways, FileAccess::ReadWrite,
                               FileSharing::Exclusive, handle),
                  win32::kAccessDenied)
            << name;
        EXPECT_EQ(handle, -1);
    }
    // The live link's target still holds its single byte 9, and nothing appeared where the
    // dangling link points.
    EXPECT_EQ(test::ReadWholeFile(target), std::vector<unsigned char>{9});
    EXPECT_FALSE(test::FileExists(folder.File("made-there")));
}

TEST(FileOps, RenameToNewNeverReplacesWhatHasTheName) {
    test::TempFolder folder;
    const std::string from = folder.File("new"), to = folder.File("copy");
    test::WriteWholeFile(from, {1});
    // Each lambda puts a different occupant at the target name: a plain file, then a link that
    // leads nowhere. Either one makes RenameToNew fail with kFileExists and leaves the source as
    // it was. The occupant is removed again before the next round.
    for (const auto& make : std::vector<std::function<void()>>{
             [&] { test::WriteWholeFile(to, {2}); },
             [&] { ::symlink(folder.File("nowhere").c_str(), to.c_str()); },
         }) {
        make();
        EXPECT_EQ(Posix().RenameToNew(from, to), win32::kFileExists);
        EXPECT_EQ(test::ReadWholeFile(from), std::vector<unsigned char>{1});
        ::unlink(to.c_str());
    }
    // Only with the target name free does the rename succeed; the content moves and the old name
    // is gone.
    EXPECT_EQ(Posix().RenameToNew(from, to), win32::kSuccess);
    EXPECT_EQ(test::ReadWholeFile(to), std::vector<unsigned char>{1});
    EXPECT_FALSE(test::FileExists(from));
}

// Where a rename cannot refuse to replace (NFS), a second name stands in; where there are no
// second names either (exFAT, FAT), nothing is changed and the caller is told so.
TEST(FileOps, RenameToNewOnFileSystemsWithoutItsRename) {
    using Kind = test::FileSystemShim::Kind;
    struct Case {
        Kind kind;
        platform::SystemError error;
    };
    // The expected result for each kind of file system once the target name is free: Ordinary and
    // NoRenameNoReplace succeed, while NeitherThatNorLinks gives kNotSupported.
    for (const Case& c : std::vector<Case>{{Kind::Ordinary, win32::kSuccess},
                                           {Kind::NoRenameNoReplace, win32::kSuccess},
                                           {Kind::NeitherThatNorLinks, win32::kNotSupported}}) {
        SCOPED_TRACE(test::FileSystemShim::Name(c.kind));
        test::TempFolder folder;
        const std::string from = folder.File("new"), to = folder.File("copy");
        test::WriteWholeFile(from, {1});
        test::WriteWholeFile(to, {2});
        test::FileSystemShim shim(c.kind);
        // Where it cannot tell, it leaves both as they are.
        EXPECT_EQ(Posix().RenameToNew(from, to), c.error == win32::kSuccess ? win32::kFileExists : c.error);
        EXPECT_EQ(test::ReadWholeFile(to), std::vector<unsigned char>{2});
        ::unlink(to.c_str());
        // With the target gone, a success moves the file, and kNotSupported leaves from in place
        // and makes no to.
        EXPECT_EQ(Posix().RenameToNew(from, to), c.error);
        EXPECT_EQ(test::FileExists(from), c.error != win32::kSuccess);
        EXPECT_EQ(test::FileExists(to), c.error == win32::kSuccess);
        // The shim turned down at least one call for each emulated kind and none for Ordinary, so
        // the fallback paths were really taken.
        EXPECT_EQ(shim.Refused() > 0, c.kind != Kind::Ordinary);
    }
}

bool LockWithFcntl(const std::string& path, int command) {
    // Takes a write lock over the whole file: the value-initialised flock has l_start and l_len 0,
    // and a length of 0 reaches to the end of the file. The descriptor stays open on purpose,
    // because a POSIX lock ends when its process closes any descriptor of the file, and the holder
    // must keep the lock. If the open fails, the && stops before fcntl.
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return fd >= 0 && ::fcntl(fd, command, &range) == 0;
}

// A leftover another process has open, has mapped or holds a lock on is no leftover: it stays,
// and goes once that process has ended.
TEST(FileOps, DeleteIfLeftOverLeavesAFileAnotherProcessHolds) {
    test::TempFolder folder;
    const std::string path = folder.File("zelp.IX.rebuild");
    struct Case {
        const char* name;
        std::function<bool()> hold;
    };
    // Each case is a different way to hold the file. A read or write open and the two kinds of
    // lock keep their descriptor; the mapping case closes its descriptor and keeps only the
    // mapping.
    const std::vector<Case> cases = {
        {"open for reading", [&] { return ::open(path.c_str(), O_RDONLY) >= 0; }},
        {"open for writing", [&] { return ::open(path.c_str(), O_WRONLY) >= 0; }},
        {"mapped, its descriptor closed",
         [&] {
             const int fd = ::open(path.c_str(), O_RDONLY);
             // A one-byte MAP_SHARED mapping outlives the close of its descriptor, so from then on
             // the file is held only through the mapping.
             const bool mapped = fd >= 0 && ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
             ::close(fd);
             return mapped;
         }},
        {"a POSIX lock", [&] { return LockWithFcntl(path, F_SETLK); }},
        {"an open-file-description lock", [&] { return LockWithFcntl(path, F_OFD_SETLK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteWholeFile(path, {1, 2, 3});
        {
            // While the holder lives, the removal must return kSharingViolation and leave the
            // content as it was. Once the holder is destroyed at the closing brace, the same call
            // deletes the file.
            const test::HoldingProcess holder(c.hold);
            ASSERT_TRUE(holder.Holding());
            EXPECT_EQ(Posix().DeleteIfLeftOver(path), win32::kSharingViolation);
            EXPECT_EQ(test::ReadWholeFile(path), (std::vector<unsigned char>{1, 2, 3}));
        }
        EXPECT_EQ(Posix().DeleteIfLeftOver(path), win32::kSuccess);
        EXPECT_FALSE(test::FileExists(path));
    }
    // This process's own other descriptor counts too.
    test::WriteWholeFile(path, {1});
    const int own = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(Posix().DeleteIfLeftOver(path), win32::kSharingViolation);
    ::close(own);
    EXPECT_EQ(Posix().DeleteIfLeftOver(path), win32::kSuccess);
}

// A process the remover may not look into (another user's, or one that made itself undumpable)
// is still seen by its locks. Run as root, the holder stays root and the removal is an ordinary
// user's; else the holder hides itself.
TEST(FileOps, DeleteIfLeftOverSeesTheLocksOfAProcessItCannotLookInto) {
    const bool root = ::geteuid() == 0;
    for (const int command : {F_SETLK, F_OFD_SETLK}) {
        SCOPED_TRACE(command == F_SETLK ? "a POSIX lock" : "an open-file-description lock");
        test::TempFolder folder;
        const std::string path = folder.File("zelp.IX.rebuild");
        test::WriteWholeFile(path, {1});
        if (root) {
            constexpr uid_t kNobody = 65534;
            // As root, the folder is opened to everyone and the file is handed to kNobody, so that
            // a removal running without root can still reach and unlink it.
            ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        }
        // Runs DeleteIfLeftOver through AsOrdinaryUser and returns whether it gave the expected
        // code.
        const auto removal = [&](platform::SystemError expected) {
            return AsOrdinaryUser([&] { return Posix().DeleteIfLeftOver(path) == expected; });
        };
        {
            const test::HoldingProcess holder(
                [&] { return (root || ::prctl(PR_SET_DUMPABLE, 0) == 0) && LockWithFcntl(path, command); });
            ASSERT_TRUE(holder.Holding());
            EXPECT_TRUE(removal(win32::kSharingViolation));
            EXPECT_TRUE(test::FileExists(path));
        }
        EXPECT_TRUE(removal(win32::kSuccess));
        EXPECT_FALSE(test::FileExists(path));
    }
}

// The removal drops the file it checked: one renamed into the name at the unlink stays, and
// nothing is left at the name the removal used on the way.
TEST(FileOps, DeleteIfLeftOverNeverRemovesAFileRenamedIntoTheNameAtTheUnlink) {
    for (const auto kind :
         {test::FileSystemShim::Kind::Ordinary, test::FileSystemShim::Kind::NeitherThatNorLinks}) {
        SCOPED_TRACE(test::FileSystemShim::Name(kind));
        test::TempFolder folder;
        const std::string path = folder.File("zelp.IX.rebuild"), users = folder.File("users");
        test::WriteWholeFile(path, {1});
        test::WriteWholeFile(users, {7});
        test::FileSystemShim shim(kind);
        // Just before the removal's unlink, the file "users" is renamed onto the name. The removal
        // still succeeds, but the checked file is the only one it drops: path ends up holding
        // users' byte 7.
        shim.BeforeNextUnlink([&] { ::rename(users.c_str(), path.c_str()); });
        EXPECT_EQ(Posix().DeleteIfLeftOver(path), win32::kSuccess);
        EXPECT_EQ(test::ReadWholeFile(path), std::vector<unsigned char>{7});
        // RemovingNameOf gives the name the removal moves the file to on its way out; nothing may
        // be left there afterwards.
        EXPECT_FALSE(test::FileExists(platform::RemovingNameOf(path)));
    }
}

// A removal cut off after it moved the file aside is finished by the next removal of the name.
TEST(FileOps, DeleteIfLeftOverFinishesARemovalCutOffOnTheWay) {
    test::TempFolder folder;
    const std::string path = folder.File("zelp.IX.rebuild");
    // The removing name sits in the same folder and is the file's name with a leading dot and
    // ".removing" appended.
    EXPECT_EQ(platform::RemovingNameOf(path), folder.File(".zelp.IX.rebuild.removing"));
    test::WriteWholeFile(platform::RemovingNameOf(path), {1});
    // Only the removing name exists, so the name itself is reported missing (kFileNotFound), yet
    // the file left at the removing name is removed.
    EXPECT_EQ(Posix().DeleteIfLeftOver(path), win32::kFileNotFound);
    EXPECT_FALSE(test::FileExists(platform::RemovingNameOf(path)));
}

// Only the second name of a file whose other name is a kept one goes; the file stays whole.
TEST(FileOps, DeleteSecondNameDropsOnlyANameBesideAKeptOne) {
    test::TempFolder folder;
    const std::string data = folder.File("zelp.DAT"), second = data + ".rebuild";
    const std::string copy = data + ".20261211-010203";
    struct Case {
        const char* name;
        std::vector<std::string> others; // the file's other names
        platform::SystemError error;
    };
    const std::vector<Case> cases = {
        {"beside a copy", {copy}, win32::kSuccess},
        {"alone", {}, win32::kAccessDenied},
        {"beside a file of another name", {folder.File("other")}, win32::kAccessDenied},
        {"beside another of the rebuild's names", {data + ".rebuild-2"}, win32::kAccessDenied},
        {"one of three", {copy, folder.File("other")}, win32::kAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh one-byte file and adds its other names as hard links.
        test::WriteWholeFile(second, {5});
        for (const std::string& other : c.others)
            ASSERT_EQ(::link(second.c_str(), other.c_str()), 0);
        // A kept name starts with data + "." but not with data + ".rebuild". Only the case with
        // exactly one other name, and that one a dated copy, passes. "other" lacks the prefix,
        // "rebuild-2" has the rebuild prefix, and three names are one too many, so those give
        // kAccessDenied.
        EXPECT_EQ(Posix().DeleteSecondName(second, data + ".", data + ".rebuild"), c.error);
        EXPECT_EQ(test::FileExists(second), c.error != win32::kSuccess);
        for (const std::string& other : c.others) {
            // Every other name still reads 5, so the file's data survives whether or not the name
            // was dropped.
            EXPECT_EQ(test::ReadWholeFile(other), std::vector<unsigned char>{5});
            ::unlink(other.c_str());
        }
        ::unlink(second.c_str());
    }
}

// Only a plain file of this user with one name that nobody holds open is removed.
TEST(FileOps, DeleteIfLeftOverRemovesOnlyAnUnheldPlainFileWithOneName) {
    test::TempFolder folder;
    const std::string path = folder.File("zelp.IX.rebuild"), other = folder.File("other");
    test::WriteWholeFile(other, {7});
    struct Case {
        const char* name;
        std::function<void()> make;
        platform::SystemError error;
    };
    // held carries a handle out of the "file held open" case, so the loop can close it before
    // unlinking the name.
    FileHandle held = -1;
    const std::vector<Case> cases = {
        {"a link", [&] { ::symlink(other.c_str(), path.c_str()); }, win32::kAccessDenied},
        {"a second name", [&] { ::link(other.c_str(), path.c_str()); }, win32::kAccessDenied},
        {"a pipe", [&] { ::mkfifo(path.c_str(), 0600); }, win32::kAccessDenied},
        {"a file held open",
         [&] {
             test::WriteWholeFile(path, {1});
             held = OpenOrDie(path, FileDisposition::OpenExisting, FileSharing::Shared);
         },
         win32::kSharingViolation},
        {"nothing", [] {}, win32::kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(Posix().DeleteIfLeftOver(path), c.error);
        struct stat still {};
        // Except where nothing was made, a refused removal must leave the name in place; lstat is
        // used so that a link counts by itself, not by its target.
        if (c.error != win32::kFileNotFound) {
            EXPECT_EQ(::lstat(path.c_str(), &still), 0); // left alone
        }
        // Closing before the unlink, and resetting held to -1, keeps later cases from closing the
        // same handle again.
        if (held >= 0) Posix().Close(held), held = -1;
        ::unlink(path.c_str());
    }
    // "other" still holds 7, so neither the symlink case nor the hard-link case removed it through
    // the path.
    EXPECT_EQ(test::ReadWholeFile(other), std::vector<unsigned char>{7});
    test::WriteWholeFile(path, {1});
    EXPECT_EQ(Posix().DeleteIfLeftOver(path), win32::kSuccess);
    EXPECT_FALSE(test::FileExists(path));
}

} // namespace

namespace {

// Copies one byte from a page of a view that still has the file behind it, then cuts the file
// and copies one from a page it no longer reaches: true when the first copy worked and the
// second failed, as a guarded copy does, instead of ending the process.
bool CopiesAreGuarded(const std::string& path) {
    // The view covers three pages, so view + 2 * page lies a whole page beyond the 100 bytes left
    // after the truncate. A copy from there cannot be served once the file is cut, and
    // CopyFromView must report that by returning false.
    const auto page = static_cast<std::size_t>(platform::ViewPageSize());
    FileHandle handle = -1;
    if (Posix().Open(path, FileDisposition::CreateAlways, FileAccess::ReadWrite, FileSharing::Exclusive,
                     handle) != win32::kSuccess)
        return false;
    const std::vector<unsigned char> pages(3 * page, 'x');
    std::size_t done = 0;
    std::int64_t size = 0;
    std::int64_t length = 0;
    const unsigned char* view = nullptr;
    // The view is mapped only after the write succeeded. size and length are filled in by MapView,
    // and length is given back to ReleaseView below.
    if (Posix().Write(handle, 0, pages.data(), pages.size(), done) == win32::kSuccess)
        view = Posix().MapView(handle, size, length);
    unsigned char byte = 0;
    const bool whole = view != nullptr && platform::CopyFromView(&byte, view + 2 * page, 1) && byte == 'x';
    const bool cut = whole && Posix().Truncate(handle, 100) == win32::kSuccess &&
                     !platform::CopyFromView(&byte, view + 2 * page, 1);
    Posix().ReleaseView(view, length);
    Posix().Close(handle);
    return whole && cut;
}

// A SIGBUS from another process, which has returned once the signal was taken.
void SentBusError() {
    const pid_t parent = ::getpid();
    const pid_t sender = ::fork();
    if (sender == 0) {
        ::kill(parent, SIGBUS);
        ::_exit(0);
    }
    // waitpid is retried on EINTR, because the SIGBUS can arrive while the parent waits, and a
    // handler that returns interrupts the wait.
    while (::waitpid(sender, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Counts the SIGBUS deliveries that reach CountSignal in the third death test.
int signalsTaken = 0;
void CountSignal(int) {
    ++signalsTaken;
}

// A SIGBUS that another program sends is no copy's fault: it takes the action that was there
// before the guard (by default it ends the process), and the copies stay guarded afterwards.
// Each case runs in a process of its own, where nothing has put the guard in place yet.
TEST(FileOps, ASentBusErrorTakesTheActionBeforeTheGuardAndLeavesTheGuard) {
    // In threadsafe style each EXPECT_EXIT re-runs the test binary, so every case starts in a
    // fresh process where nothing has set the guard up yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempFolder folder;
    const std::string path = folder.File("viewed.DAT");
    // Default action: the sent SIGBUS must still end the process after the guard is in place. Exit
    // 2 means the copies were not guarded at all, and exit 3 means the signal was swallowed.
    EXPECT_EXIT(
        {
            // Set, not assumed: a sanitizer puts a handler of its own there.
            ::signal(SIGBUS, SIG_DFL);
            if (!CopiesAreGuarded(path)) std::_Exit(2);
            SentBusError();
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    // Ignored: the sent signal is dropped, and the copies must still be guarded afterwards (exit
    // 0, otherwise 4).
    EXPECT_EXIT(
        {
            ::signal(SIGBUS, SIG_IGN);
            if (!CopiesAreGuarded(path)) std::_Exit(2);
            SentBusError();
            std::_Exit(CopiesAreGuarded(path) ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    // Own handler: both sent signals must reach CountSignal, and the copies must stay guarded
    // afterwards.
    EXPECT_EXIT(
        {
            ::signal(SIGBUS, CountSignal);
            if (!CopiesAreGuarded(path)) std::_Exit(2);
            SentBusError();
            SentBusError();
            std::_Exit(signalsTaken == 2 && CopiesAreGuarded(path) ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
