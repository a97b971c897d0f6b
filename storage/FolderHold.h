#pragma once

#include "platform/FileOps.h"

#include <string>

// The folder of a Fileblock held against every other start over it while one start looks at
// what its files hold and removes or makes them: what the look found must still be there when
// the start acts on it, or it could remove a file set another start has just made. The hold is
// a lock on the folder itself, so nothing is added to the folder, and it goes with the process.
class FbFolderHold {
public:
    enum class TState {
        Held,
        InUse,       // another start held it for the whole wait
        Unavailable, // the folder cannot be held (a file system without the lock, say)
    };

    // Tries for the hold of the folder of `fileName`, waiting up to `waitMs` while another has it.
    FbFolderHold(const std::string& fileName, int waitMs);
    ~FbFolderHold() { Release(); }
    FbFolderHold(const FbFolderHold&) = delete;
    FbFolderHold& operator=(const FbFolderHold&) = delete;

    TState State() const { return state_; }
    bool Held() const { return state_ == TState::Held; }
    // Lets go before the end of the scope (before a box that waits for the user, say).
    void Release();

private:
    TState state_ = TState::Unavailable;
    platform::FileHandle hold_ = -1;
};
