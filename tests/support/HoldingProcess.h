#pragma once
// Another process that holds files as `hold` does in it, until the object goes: then the child
// runs `release` (a program's orderly end, say) and exits, and the object waits for it.
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace test {

class HoldingProcess {
public:
    explicit HoldingProcess(const std::function<bool()>& hold, const std::function<void()>& release = {}) {
        int ready[2], released[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(released) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(released[1]);
            const char held = hold() ? 1 : 0;
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            char end;
            while (::read(released[0], &end, 1) > 0) {
            }
            if (release) release();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(released[0]);
        release_ = released[1];
        char held = 0;
        holding_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
    }
    ~HoldingProcess() {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0)
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    bool Holding() const { return holding_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

} // namespace test
