/*
 * Each method hands its arguments, and its out-parameters by reference, straight to the wrapped
 * FileOps and returns that call's result unchanged. MapView and ReleaseView are not overridden, so
 * the base versions apply: there is no view, and the engine reads through Read instead. The
 * wrapped object is held by reference and must outlive the wrapper.
 */
#pragma once

#include "platform/FileOps.h"

namespace platform {

// File operations that pass every call on to others (the POSIX ones unless told otherwise):
// the base of the doubles that count, fail or record some calls, each overriding only those.
// Views are not passed on, so every read reaches Read, where a double sees it.
class ForwardingFileOps : public FileOps {
public:
    // The default is the process's single POSIX instance, which is never destroyed, so this
    // reference cannot dangle.
    explicit ForwardingFileOps(FileOps& wrapped = PosixFiles()) : wrapped_(wrapped) {}

    SystemError Open(const std::string& path, FileDisposition disposition, FileAccess access,
                     FileSharing sharing, FileHandle& handle) override {
        return wrapped_.Open(path, disposition, access, sharing, handle);
    }
    SystemError Read(FileHandle handle, std::int64_t offset, void* buffer, std::size_t length,
                     std::size_t& done) override {
        return wrapped_.Read(handle, offset, buffer, length, done);
    }
    SystemError Write(FileHandle handle, std::int64_t offset, const void* buffer, std::size_t length,
                      std::size_t& done) override {
        return wrapped_.Write(handle, offset, buffer, length, done);
    }
    SystemError Size(FileHandle handle, std::int64_t& size) override { return wrapped_.Size(handle, size); }
    SystemError Truncate(FileHandle handle, std::int64_t length) override {
        return wrapped_.Truncate(handle, length);
    }
    SystemError Flush(FileHandle handle) override { return wrapped_.Flush(handle); }
    SystemError Close(FileHandle handle) override { return wrapped_.Close(handle); }
    SystemError Delete(const std::string& path) override { return wrapped_.Delete(path); }
    SystemError Rename(const std::string& from, const std::string& to) override {
        return wrapped_.Rename(from, to);
    }
    SystemError RenameToNew(const std::string& from, const std::string& to) override {
        return wrapped_.RenameToNew(from, to);
    }
    SystemError DeleteIfLeftOver(const std::string& path) override { return wrapped_.DeleteIfLeftOver(path); }
    SystemError DeleteSecondName(const std::string& path, const std::string& keptPrefix,
                                 const std::string& notKeptPrefix) override {
        return wrapped_.DeleteSecondName(path, keptPrefix, notKeptPrefix);
    }
    SystemError FlushFolder(const std::string& path) override { return wrapped_.FlushFolder(path); }
    SystemError LockRange(FileHandle handle, std::int64_t offset, std::int64_t length) override {
        return wrapped_.LockRange(handle, offset, length);
    }
    SystemError UnlockRange(FileHandle handle, std::int64_t offset, std::int64_t length) override {
        return wrapped_.UnlockRange(handle, offset, length);
    }
    PathKind Inspect(const std::string& path) override { return wrapped_.Inspect(path); }
    // HoldFolder and DeleteSecondName are forwarded as well, so callers see what the wrapped side
    // supports rather than the base class's defaults.
    SystemError HoldFolder(const std::string& path, FileHandle& hold) override {
        return wrapped_.HoldFolder(path, hold);
    }
    void ReleaseFolder(FileHandle hold) override { wrapped_.ReleaseFolder(hold); }

protected:
    // Lets a derived double call through from its own overrides, for example to pass a call on
    // after counting or failing it.
    FileOps& Wrapped() const { return wrapped_; }

private:
    // Not owned and never deleted here. A wrapper may wrap another wrapper, so several doubles can
    // be stacked.
    FileOps& wrapped_;
};

} // namespace platform
