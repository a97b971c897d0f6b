/*
 * Takes a lock on the folder of a Fileblock, retrying every 50 ms while the error is a sharing
 * violation and the wait is not used up; any other error marks the folder as unavailable.
 */
#include "storage/FolderHold.h"

#include "storage/LockRanges.h"

#include <algorithm>

namespace {
constexpr int kTryIntervalMs = 50;
} // namespace

FbFolderHold::FbFolderHold(const std::string& fileName, int waitMs) {
    for (int waited = 0;; waited += kTryIntervalMs) {
        const platform::SystemError error = platform::Files().HoldFolder(fileName, hold_);
        if (error == platform::win32::kSuccess) {
            state_ = TState::Held;
            return;
        }
        if (error != platform::win32::kSharingViolation) {
            state_ = TState::Unavailable;
            return;
        }
        if (waited >= waitMs) {
            state_ = TState::InUse;
            return;
        }
        // The last sleep is cut to the wait left, so for waitMs 120 the sleeps are 50, 50 and 20.
        storage::SleepBetweenTries(std::min(kTryIntervalMs, waitMs - waited));
    }
}

void FbFolderHold::Release() {
    if (hold_ >= 0) platform::Files().ReleaseFolder(hold_);
    hold_ = -1;
}
