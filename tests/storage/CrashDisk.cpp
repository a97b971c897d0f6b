/*
 * Implements CrashDisk, a FileOps that installs itself through SetFiles on construction, puts the
 * previous one back on destruction and hands each call to Wrapped(). Every call first asks
 * Proceed, ProceedWithNames or Dead whether the simulated process is still alive. Calls that
 * change files count as steps, and after the stop they fail with kDead. Meanwhile unflushed_
 * holds, per path, the bytes at the last flush and the changes since. namesOnDisk_ holds what each
 * name held before its first change since the last folder flush. LosePower replays both at random.
 */
#include "CrashDisk.h"

#include "FaultyFileOps.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace test {
namespace win32 = platform::win32;

namespace {
// The size of the pieces LosePower tears each unflushed write into.
constexpr std::int64_t kSector = 512;
// The error every call returns once the process is dead.
constexpr platform::SystemError kDead = win32::kIoDevice;
} // namespace

CrashDisk::CrashDisk() : previous_(platform::SetFiles(this)) {}

CrashDisk::~CrashDisk() {
    platform::SetFiles(previous_);
}

// tornBytes_ is handed out once and reset to 0. Only the first write after the stop is cut short;
// every later call fails whole. Each live step pushes a 0 into stepBytes_, which Write then
// overwrites with its length.
bool CrashDisk::Proceed(std::size_t* torn) {
    if (Dead()) {
        // The step after the last one: the process ends here.
        if (exitAtStop_) ::_exit(0);
        if (torn) *torn = tornBytes_;
        tornBytes_ = 0;
        return false;
    }
    ++steps_;
    stepBytes_.push_back(0);
    return true;
}

bool CrashDisk::ProceedToRename(const std::string& to) {
    // StopAfter(0) sets the stop at the current step, so Proceed sees the process dead and the
    // rename never happens. The !Dead() check keeps an earlier stop where it is.
    if (!stopAtRenameTo_.empty() && to.ends_with(stopAtRenameTo_) && !Dead()) StopAfter(0);
    return Proceed();
}

// The first change to a path since its last flush captures the file's current bytes as the image.
// A path without a file keeps no image.
CrashDisk::Unflushed& CrashDisk::Record(const std::string& path) {
    auto it = unflushed_.find(path);
    if (it != unflushed_.end()) return it->second;
    Unflushed& record = unflushed_[path];
    if (FileExists(path)) record.image = ReadWholeFile(path);
    return record;
}

platform::SystemError CrashDisk::Open(const std::string& path, platform::FileDisposition disposition,
                                      platform::FileAccess access, platform::FileSharing sharing,
                                      platform::FileHandle& handle) {
    const bool creating = disposition != platform::FileDisposition::OpenExisting;
    if (creating ? !ProceedWithNames() : Dead()) return kDead;
    const bool existed = FileExists(path);
    if (creating) {
        Unflushed& record = Record(path);
        // Any disposition other than OpenExisting records a cut to length 0, which LosePower
        // applies or drops at random.
        record.changes.push_back({true, 0, {}});
    }
    const auto error = Wrapped().Open(path, disposition, access, sharing, handle);
    if (error == win32::kSuccess) paths_[handle] = path;
    // A file the open newly made gets a name with no bytes, so undoing its change removes it.
    // try_emplace keeps any earlier entry.
    if (error == win32::kSuccess && creating && !existed && names_)
        namesOnDisk_.try_emplace(path, NameOnDisk{std::nullopt, ++nameChanges_});
    return error;
}

void CrashDisk::NoteName(const std::string& path, int change) {
    // Only the first note since the last folder flush counts, since it is what the disk still
    // holds. Pending writes are skipped by taking the flushed image; a missing image gives empty
    // bytes.
    if (!names_ || namesOnDisk_.count(path) != 0) return;
    NameOnDisk name{std::nullopt, change};
    if (FileExists(path)) {
        const auto unflushed = unflushed_.find(path);
        if (unflushed == unflushed_.end())
            name.bytes = ReadWholeFile(path);
        else
            name.bytes = unflushed->second.image.value_or(std::vector<unsigned char>{});
    }
    namesOnDisk_.emplace(path, std::move(name));
}

void CrashDisk::UndoUnflushedNames(std::mt19937& rng) {
    std::bernoulli_distribution undone(0.5);
    std::map<int, bool> changeUndone;
    for (const auto& [path, name] : namesOnDisk_) {
        // Names sharing a change number share one coin. Both names of rename number 7 are undone
        // together or not at all.
        if (changeUndone.count(name.change) == 0) changeUndone[name.change] = undone(rng);
        if (!changeUndone[name.change]) continue;
        if (name.bytes)
            WriteWholeFile(path, *name.bytes);
        else
            std::filesystem::remove(path);
    }
    namesOnDisk_.clear();
}

platform::SystemError CrashDisk::Read(platform::FileHandle handle, std::int64_t offset, void* buffer,
                                      std::size_t length, std::size_t& done) {
    done = 0;
    if (Dead()) return kDead;
    return Wrapped().Read(handle, offset, buffer, length, done);
}

platform::SystemError CrashDisk::Write(platform::FileHandle handle, std::int64_t offset, const void* buffer,
                                       std::size_t length, std::size_t& done) {
    done = 0;
    std::size_t torn = 0;
    const bool alive = Proceed(&torn);
    if (!alive) {
        // The write the process dies in. With TearAfter(2, 100) and a third step writing 512
        // bytes, 100 bytes reach the file and are recorded, yet the call still reports kDead.
        if (torn == 0) return kDead;
        // The write the process died in: only its first bytes made it.
        length = std::min(length, torn);
    } else {
        ++writes_;
        // The entry Proceed just pushed for this step.
        stepBytes_.back() = length;
    }
    Unflushed& record = Record(paths_[handle]);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    record.changes.push_back({false, offset, std::vector<unsigned char>(bytes, bytes + length)});
    const auto error = Wrapped().Write(handle, offset, buffer, length, done);
    return alive ? error : kDead;
}

platform::SystemError CrashDisk::Size(platform::FileHandle handle, std::int64_t& size) {
    if (Dead()) return kDead;
    return Wrapped().Size(handle, size);
}

platform::SystemError CrashDisk::Truncate(platform::FileHandle handle, std::int64_t length) {
    if (!Proceed()) return kDead;
    ++truncates_;
    // A cut is recorded as a change whose offset is the new length.
    Record(paths_[handle]).changes.push_back({true, length, {}});
    return Wrapped().Truncate(handle, length);
}

platform::SystemError CrashDisk::Flush(platform::FileHandle handle) {
    if (!Proceed()) return kDead;
    ++flushes_;
    const auto error = Wrapped().Flush(handle);
    // A successful flush forgets the path's record, so the next change takes a fresh image.
    if (error == win32::kSuccess) unflushed_.erase(paths_[handle]);
    return error;
}

platform::SystemError CrashDisk::Close(platform::FileHandle handle) {
    // Not a step: closing still works after the process is dead.
    paths_.erase(handle);
    return Wrapped().Close(handle);
}

platform::SystemError CrashDisk::Delete(const std::string& path) {
    if (!ProceedWithNames()) return kDead;
    NoteName(path, ++nameChanges_);
    const auto error = Wrapped().Delete(path);
    // The deleted file's record goes, so LosePower does not write it back.
    if (error == win32::kSuccess) unflushed_.erase(path);
    return error;
}

platform::SystemError CrashDisk::DeleteIfLeftOver(const std::string& path) {
    if (!ProceedWithNames()) return kDead;
    NoteName(path, ++nameChanges_);
    const auto error = Wrapped().DeleteIfLeftOver(path);
    if (error == win32::kSuccess) unflushed_.erase(path);
    return error;
}

platform::SystemError CrashDisk::DeleteSecondName(const std::string& path, const std::string& keptPrefix,
                                                  const std::string& notKeptPrefix) {
    if (Dead()) return kDead;
    return Wrapped().DeleteSecondName(path, keptPrefix, notKeptPrefix);
}

// A step: the name moves with what is still unflushed in the file.
platform::SystemError CrashDisk::Rename(const std::string& from, const std::string& to) {
    if (!ProceedToRename(to)) return kDead;
    // Both names get the same change number, so a power loss undoes the rename whole or not at
    // all.
    NoteName(from, ++nameChanges_);
    NoteName(to, nameChanges_);
    const auto error = Wrapped().Rename(from, to);
    if (error != win32::kSuccess) return error;
    MoveUnflushed(from, to);
    return error;
}

platform::SystemError CrashDisk::RenameToNew(const std::string& from, const std::string& to) {
    if (!ProceedToRename(to)) return kDead;
    NoteName(from, ++nameChanges_);
    NoteName(to, nameChanges_);
    const auto error = Wrapped().RenameToNew(from, to);
    if (error == win32::kSuccess) MoveUnflushed(from, to);
    return error;
}

void CrashDisk::MoveUnflushed(const std::string& from, const std::string& to) {
    auto moved = unflushed_.extract(from);
    // The target's own record is dropped; when `from` had none, `to` is left without one.
    unflushed_.erase(to);
    if (!moved.empty()) {
        moved.key() = to;
        unflushed_.insert(std::move(moved));
    }
}

platform::SystemError CrashDisk::FlushFolder(const std::string& path) {
    if (!ProceedWithNames()) return kDead;
    const auto error = Wrapped().FlushFolder(path);
    if (error != win32::kSuccess) return error;
    // Names in the same folder as `path` are forgotten, since they now stand on the disk as they
    // are.
    const auto folder = std::filesystem::path(path).parent_path();
    std::erase_if(namesOnDisk_, [&folder](const auto& name) {
        return std::filesystem::path(name.first).parent_path() == folder;
    });
    return error;
}

platform::SystemError CrashDisk::LockRange(platform::FileHandle handle, std::int64_t offset,
                                           std::int64_t length) {
    if (Dead()) return kDead;
    return Wrapped().LockRange(handle, offset, length);
}

void CrashDisk::LosePower(std::mt19937& rng) {
    std::bernoulli_distribution kept(0.5);
    for (auto& [path, record] : unflushed_) {
        if (!record.image) {
            // Never flushed since it was made: the name may stay, with what reached the disk.
            record.image = std::vector<unsigned char>{};
        }
        std::vector<unsigned char> content = *record.image;
        for (const Change& change : record.changes) {
            if (change.truncate) {
                // Each cut is kept or lost at random, independently of the writes around it.
                if (kept(rng)) content.resize(static_cast<std::size_t>(change.offset));
                continue;
            }
            const std::int64_t end = change.offset + static_cast<std::int64_t>(change.bytes.size());
            for (std::int64_t at = change.offset; at < end;) {
                // Pieces end at the next sector boundary. A 100-byte write at offset 1000 splits
                // into 1000..1024 and 1024..1100, each kept at random. A kept piece past the end
                // grows the file with zeros.
                const std::int64_t pieceEnd = std::min(end, (at / kSector + 1) * kSector);
                if (kept(rng)) {
                    if (content.size() < static_cast<std::size_t>(pieceEnd))
                        content.resize(static_cast<std::size_t>(pieceEnd), 0);
                    std::copy(change.bytes.begin() + (at - change.offset),
                              change.bytes.begin() + (pieceEnd - change.offset), content.begin() + at);
                }
                at = pieceEnd;
            }
        }
        WriteWholeFile(path, content);
    }
    // Every record is forgotten; then the unflushed name changes are undone.
    unflushed_.clear();
    UndoUnflushedNames(rng);
}

} // namespace test
