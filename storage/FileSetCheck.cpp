// What is wrong with each file of a Fileblock, and whether another program holds it, told before
// anything is read or changed, so that the caller can name the file and its fault first; and
// whether the files hold anything at all, or only what a create cut off left.
#include "platform/FileOps.h"
#include "storage/DataFile.h"
#include "storage/FileNames.h"
#include "storage/FilePrimitives.h"
#include "storage/Fileblock.h"
#include "storage/IndexFile.h"
#include "storage/Storage.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TFileProblem ProblemOf(const std::string& path) {
    switch (platform::Files().Inspect(path)) {
    case platform::PathKind::Missing:
        return TFileProblem::Missing;
    case platform::PathKind::DanglingLink:
        return TFileProblem::DanglingLink;
    case platform::PathKind::NotPlain:
        return TFileProblem::NotPlainFile;
    case platform::PathKind::PlainFile:
        break;
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return TFileProblem::NoAccess;
    // Read-only as a mark on the file, for every user alike (the system administrator too).
    if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return TFileProblem::ReadOnly;
    if (::access(path.c_str(), R_OK | W_OK) != 0) return TFileProblem::NoAccess;
    return TFileProblem::None;
}

bool IsLink(const std::string& path) {
    struct stat named {};
    return ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
}

// The files are opened unshared, so an exclusive open of our own, let go at once, tells.
bool HeldElsewhere(const std::string& path) {
    platform::FileHandle handle = -1;
    const platform::SystemError error =
        platform::Files().Open(path, platform::FileDisposition::OpenExisting, platform::FileAccess::ReadOnly,
                               platform::FileSharing::Exclusive, handle);
    if (error == platform::win32::kSuccess) platform::Files().Close(handle);
    return error == platform::win32::kSharingViolation;
}

TFileState StateOf(const std::string& path) {
    TFileState state{path, ProblemOf(path), IsLink(path)};
    state.held = state.problem == TFileProblem::None && HeldElsewhere(path);
    return state;
}

} // namespace

TFileSetState FbCheckFiles(const std::string& fileName) try {
    const storage::FileblockNames names = storage::NamesOf(fileName);
    return {StateOf(names.data), StateOf(names.index), StateOf(names.dialog)};
} catch (...) {
    storage::FailOnException();
    return {};
}

namespace {

// The longest data file taken for one with no record: past it, whatever it holds is the user's.
constexpr std::int64_t kLongestRecordless = 64 * 1024;

bool IsZero(unsigned char byte) {
    return byte == 0;
}

// The file's bytes, read without sharing, so that a file another program has open is not
// read; none when it cannot be read so or is longer than `longest`.
std::optional<std::vector<unsigned char>> ReadAlone(const std::string& path, std::int64_t longest) {
    platform::FileOps& files = platform::Files();
    platform::FileHandle handle = -1;
    if (files.Open(path, platform::FileDisposition::OpenExisting, platform::FileAccess::ReadOnly,
                   platform::FileSharing::Exclusive, handle) != platform::win32::kSuccess)
        return std::nullopt;
    std::optional<std::vector<unsigned char>> bytes;
    std::int64_t size = 0;
    if (files.Size(handle, size) == platform::win32::kSuccess && size <= longest) {
        std::vector<unsigned char> read(static_cast<std::size_t>(size));
        std::size_t done = 0;
        if (read.empty() ||
            (files.Read(handle, 0, read.data(), read.size(), done) == platform::win32::kSuccess &&
             done == read.size()))
            bytes = std::move(read);
    }
    files.Close(handle);
    return bytes;
}

// The two images a create writes, for the Fileblock it makes with these arguments.
struct NewImages {
    storage::DataHeaderImageBytes dataHeader{};
    std::vector<unsigned char> indexRow;
};

std::optional<NewImages> NewImagesOf(std::int32_t recordLength, std::uint16_t numberOfKeys,
                                     const TKeySpecs& keys) {
    if (recordLength < storage::kMinRecordLength || numberOfKeys > kFbMaxKeys) return std::nullopt;
    storage::KeptFailure kept;
    Fileblock fb;
    fb.numberOfKeys = static_cast<std::uint8_t>(numberOfKeys);
    fb.descriptors.assign(static_cast<std::size_t>(numberOfKeys) + 1, storage::Descriptor{});
    fb.Data().firstFree = -1;
    fb.Data().slotSize = recordLength;
    storage::LayOutNewKeys(fb, keys);
    if (!FbOk) return std::nullopt;
    return NewImages{storage::DataHeaderImage(fb, 0), storage::NewIndexRow(fb)};
}

// The bytes without a session stamp in the header record (a first change cut off before its
// record, or the open of an older build): no record either.
std::vector<unsigned char> WithoutSessionStamp(std::vector<unsigned char> bytes, std::int32_t recordLength) {
    if (recordLength < storage::kSessionStampEnd) return bytes;
    const auto from = static_cast<std::size_t>(storage::kSessionStampOffset);
    const std::size_t to = std::min(bytes.size(), static_cast<std::size_t>(storage::kSessionStampEnd));
    for (std::size_t i = from; i < to; ++i)
        bytes[i] = 0;
    return bytes;
}

// A data file that holds no record: zeros, or the header of a new one, or a part of either
// (a create cut off, or its writes lost with the power), and nothing but zeros after that.
bool DataHoldsNoRecord(const std::vector<unsigned char>& bytes, const storage::DataHeaderImageBytes& header) {
    const auto headEnd = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), header.size()));
    const bool zeros = std::all_of(bytes.begin(), headEnd, IsZero);
    const bool newHeader = std::equal(bytes.begin(), headEnd, header.begin());
    return (zeros || newHeader) && std::all_of(headEnd, bytes.end(), IsZero);
}

// An index file that holds no entry: row 0 of a new one, whole or cut short, parts of it
// possibly still zeros.
bool IndexHoldsNoEntry(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& row) {
    if (bytes.size() > row.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != 0 && bytes[i] != row[i]) return false;
    return true;
}

// A dialog file at rest, of its one byte, or of none when its making was cut off: no journal.
bool DialogAtRest(const std::string& path) {
    return ReadAlone(path, 1).has_value();
}

// A dialog file whose making was cut off: no session left it so.
bool DialogNeverMade(const std::string& path) {
    return ReadAlone(path, 0).has_value();
}

} // namespace

TFileSetContent FbCheckFileSetContent(const TFileSetState& files, std::int32_t recordLength,
                                      std::uint16_t numberOfKeys, const TKeySpecs& keys) try {
    const auto present = [](const TFileState& file) { return file.problem != TFileProblem::Missing; };
    // Links, files that cannot be used as they are and files another program holds keep their box.
    for (const TFileState* file : {&files.data, &files.index, &files.dialog})
        if (present(*file) && (file->problem != TFileProblem::None || file->link || file->held))
            return TFileSetContent::Records;
    if (!present(files.data) && !present(files.index) && !present(files.dialog)) return TFileSetContent::None;
    // Without its data file only a dialog file whose making was cut off holds nothing: an index,
    // or the one byte a session leaves in the dialog file, may be all that is left of the
    // user's records.
    if (!present(files.data))
        return !present(files.index) && DialogNeverMade(files.dialog.path) ? TFileSetContent::NoRecord
                                                                           : TFileSetContent::Records;
    const std::optional<NewImages> fresh = NewImagesOf(recordLength, numberOfKeys, keys);
    if (!fresh) return TFileSetContent::Records;
    const auto data = ReadAlone(files.data.path, kLongestRecordless);
    if (!data || !DataHoldsNoRecord(WithoutSessionStamp(*data, recordLength), fresh->dataHeader))
        return TFileSetContent::Records;
    if (present(files.index)) {
        const auto index = ReadAlone(files.index.path, static_cast<std::int64_t>(fresh->indexRow.size()));
        if (!index || !IndexHoldsNoEntry(*index, fresh->indexRow)) return TFileSetContent::Records;
    }
    if (present(files.dialog) && !DialogAtRest(files.dialog.path)) return TFileSetContent::Records;
    return TFileSetContent::NoRecord;
} catch (...) {
    return TFileSetContent::Records;
}

void FbRemoveRecordlessFiles(const std::string& fileName, std::int32_t recordLength,
                             std::uint16_t numberOfKeys, const TKeySpecs& keys) try {
    storage::OperationScope op(storage::WithoutFileblock{});
    if (!op.Passed()) return;
    if (FbCheckFileSetContent(FbCheckFiles(fileName), recordLength, numberOfKeys, keys) ==
        TFileSetContent::Records) {
        storage::Fail(fberr::kAccessNotPossible);
        return;
    }
    const storage::FileblockNames names = storage::NamesOf(fileName);
    // The index goes first, and for good, before the data file: an index left without its data
    // file, by a crash or a power loss, would be taken for the rest of the user's records.
    const auto remove = [](const std::string& name) {
        if (!FbOk || platform::Files().Inspect(name) == platform::PathKind::Missing) return;
        storage::FileRecord file;
        storage::FileSetName(file, name);
        storage::FileDelete(file);
        storage::FileFlushFolder(file);
    };
    remove(names.index);
    remove(names.dialog);
    remove(names.data);
} catch (...) {
    storage::FailOnException();
}
