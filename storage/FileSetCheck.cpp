// What is wrong with each file of a Fileblock, and whether another program holds it, told before
// anything is read or changed, so that the caller can name the file and its fault first.
#include "platform/FileOps.h"
#include "storage/FileNames.h"
#include "storage/Fileblock.h"
#include "storage/Storage.h"

#include <sys/stat.h>
#include <unistd.h>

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
