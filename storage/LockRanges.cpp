/*
 * Keeps one process-wide count of locked byte ranges per file handle, so that a range locked
 * several times is locked once at the system and unlocked only when its count drops back to one.
 * The table is sorted by handle and each handle's ranges by offset, and both are searched with
 * lower_bound. InstallLockHooks chooses the lock and unlock functions (none, or network locking
 * that retries through the replaceable sleeper). The counted calls reach those hooks only for the
 * first lock and the last unlock, and UncoveredPieces reports which parts of a span a handle does
 * not hold yet.
 */
#include "storage/LockRanges.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace storage {
namespace {

constexpr std::size_t kHandleGrowth = 25;
constexpr std::size_t kRangeGrowth = 50;
// Caps the number of handles and, separately, the number of ranges per handle.
constexpr std::size_t kMaxEntries = 4000;
constexpr std::uint16_t kNetworkStations = 50;

struct LockedRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int32_t count = 0;
};

struct HandleRanges {
    platform::FileHandle handle = -1;
    std::vector<LockedRange> ranges; // sorted by offset
};

// Sorted by handle.
std::vector<HandleRanges>& Table() {
    // Allocated once and never destroyed, so the table stays valid through program exit.
    static std::vector<HandleRanges>* table = new std::vector<HandleRanges>;
    return *table;
}

std::vector<HandleRanges>::iterator FindHandle(platform::FileHandle handle) {
    auto& table = Table();
    // Returns the first entry whose handle is not below `handle`, or end(). Every caller must
    // still compare the handle for equality.
    return std::lower_bound(
        table.begin(), table.end(), handle,
        [](const HandleRanges& entry, platform::FileHandle h) { return entry.handle < h; });
}

std::vector<LockedRange>::iterator FindOffset(std::vector<LockedRange>& ranges, std::int64_t offset) {
    return std::lower_bound(ranges.begin(), ranges.end(), offset,
                            [](const LockedRange& range, std::int64_t o) { return range.offset < o; });
}

// Grows a vector in the table's steps, so its limits behave as fixed capacities.
template <typename T> void ReserveInSteps(std::vector<T>& items, std::size_t step) {
    // Example: a full vector of capacity 25 is reserved to 50, and an empty one of capacity 0 to
    // 25.
    if (items.size() == items.capacity()) items.reserve(items.capacity() + step);
}

// The mode-0 hooks lock nothing and always report success.
bool NoLock(platform::FileHandle, std::int64_t, std::int64_t, int, int) {
    return true;
}
bool NoUnlock(platform::FileHandle, std::int64_t, std::int64_t) {
    return true;
}
bool NoRelease() {
    return true;
}

void RecordLockError(std::uint16_t functionCode, platform::SystemError error) {
    LastFileError() = {functionCode, error};
}

void SleepFor(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LockSleeper& Sleeper() {
    static LockSleeper sleeper = SleepFor;
    return sleeper;
}

bool NetworkLock(platform::FileHandle handle, std::int64_t offset, std::int64_t length, int totalWaitMs,
                 int retryIntervalMs) {
    int waited = 0;
    for (;;) {
        const auto error = platform::Files().LockRange(handle, offset, length);
        if (error == platform::win32::kSuccess) return true;
        RecordLockError(fn::kLock, error);
        // A single try is always made. Example: with a total of 1000 ms and an interval of 300 ms,
        // the code tries at waited 0, 300, 600, 900 and 1200 and gives up after the fifth failure.
        // Only the last error stays recorded.
        if (waited >= totalWaitMs) return false;
        Sleeper()(retryIntervalMs);
        waited += retryIntervalMs;
    }
}

bool NetworkUnlock(platform::FileHandle handle, std::int64_t offset, std::int64_t length) {
    const auto error = platform::Files().UnlockRange(handle, offset, length);
    if (error == platform::win32::kSuccess) return true;
    RecordLockError(fn::kUnlock, error);
    return false;
}

} // namespace

LockSleeper SetLockSleeper(LockSleeper sleeper) {
    const LockSleeper previous = Sleeper();
    // A null sleeper restores the default sleep. The previous sleeper is returned so the caller
    // can put it back.
    Sleeper() = sleeper ? sleeper : SleepFor;
    return previous;
}

void SleepBetweenTries(int milliseconds) {
    Sleeper()(milliseconds);
}

bool InstallLockHooks(std::uint8_t lockMode) {
    EngineState& engine = Engine();
    switch (lockMode) {
    case 0:
        engine.hooks = {NoLock, NoUnlock, NoRelease};
        engine.stationCount = 0;
        return true;
    case 2:
        engine.hooks = {NetworkLock, NetworkUnlock, NoRelease};
        engine.stationCount = kNetworkStations;
        return true;
    // Any other mode, including 1, is refused and leaves the hooks and station count unchanged.
    default:
        return false;
    }
}

bool LockRangeCounted(platform::FileHandle handle, std::int64_t offset, std::int64_t length,
                      int retryIntervalMs, int totalWaitMs) {
    auto& table = Table();
    auto entry = FindHandle(handle);
    if (entry == table.end() || entry->handle != handle) {
        if (table.size() >= kMaxEntries) return false;
        // The index is taken before the reserve, because a reallocation invalidates `entry`. The
        // new handle is inserted at its lower_bound position to keep the table sorted.
        const auto at = entry - table.begin();
        ReserveInSteps(table, kHandleGrowth);
        entry = table.insert(table.begin() + at, HandleRanges{handle, {}});
    }
    auto& ranges = entry->ranges;
    auto range = FindOffset(ranges, offset);
    if (range != ranges.end() && range->offset == offset) {
        // A second lock at the same offset is counted only if the length matches exactly;
        // otherwise it is refused without any system call.
        if (range->length != length) return false;
        ++range->count;
        return true;
    }
    // The cap is checked before the system lock, so a range is never locked without being
    // recorded.
    if (ranges.size() >= kMaxEntries) return false;
    const auto& hooks = Engine().hooks;
    if (!hooks.lock || !hooks.lock(handle, offset, length, totalWaitMs, retryIntervalMs)) return false;
    // As above, the index is kept across the reserve, and the range is recorded only after the
    // hook succeeded.
    const auto at = range - ranges.begin();
    ReserveInSteps(ranges, kRangeGrowth);
    ranges.insert(ranges.begin() + at, LockedRange{offset, length, 1});
    return true;
}

bool UnlockRangeCounted(platform::FileHandle handle, std::int64_t offset, std::int64_t length) {
    auto& table = Table();
    auto entry = FindHandle(handle);
    if (entry == table.end() || entry->handle != handle) return false;
    auto& ranges = entry->ranges;
    auto range = FindOffset(ranges, offset);
    // The unlock must name exactly the offset and length that were locked.
    if (range == ranges.end() || range->offset != offset || range->length != length) return false;
    if (range->count > 1) {
        --range->count;
        return true;
    }
    const auto& hooks = Engine().hooks;
    // If the system unlock fails, the range stays recorded with count 1.
    if (!hooks.unlock || !hooks.unlock(handle, offset, length)) return false;
    ranges.erase(range);
    return true;
}

bool ReleaseHandleRanges(platform::FileHandle handle) {
    auto& table = Table();
    auto entry = FindHandle(handle);
    if (entry == table.end() || entry->handle != handle) return true;
    bool ok = true;
    const auto& hooks = Engine().hooks;
    auto& ranges = entry->ranges;
    // Unlocks from the highest offset down and stops at the first failed unlock. The handle's
    // entry is erased either way, and false is returned then. An unknown handle gives true.
    while (!ranges.empty()) {
        const LockedRange& last = ranges.back();
        if (!hooks.unlock || !hooks.unlock(handle, last.offset, last.length)) {
            ok = false;
            break;
        }
        ranges.pop_back();
    }
    table.erase(entry);
    return ok;
}

std::vector<std::pair<std::int64_t, std::int64_t>> UncoveredPieces(platform::FileHandle handle,
                                                                   std::int64_t offset, std::int64_t length) {
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
    std::int64_t start = offset;
    const std::int64_t end = offset + length;
    auto& table = Table();
    auto entry = FindHandle(handle);
    if (entry != table.end() && entry->handle == handle) {
        for (const LockedRange& range : entry->ranges) {
            const std::int64_t rangeEnd = range.offset + range.length;
            if (rangeEnd <= start || range.offset >= end) continue;
            // Each gap before an overlapping range becomes a piece, and `start` moves past that
            // range. At most two pieces are produced. Example: a span of [0,100) with [20,30) held
            // gives (0,20) from the loop and (30,70) after it, while a held range covering the
            // whole span gives none.
            if (range.offset > start) pieces.emplace_back(start, range.offset - start);
            start = std::max(start, rangeEnd);
            if (start >= end || pieces.size() == 2) break;
        }
    }
    if (start < end && pieces.size() < 2) pieces.emplace_back(start, end - start);
    return pieces;
}

void FreeLockRanges() {
    // Only the bookkeeping is cleared; no range is unlocked at the system.
    Table().clear();
}

std::size_t LockedRangeCount(platform::FileHandle handle) {
    auto& table = Table();
    auto entry = FindHandle(handle);
    // The number of distinct ranges the handle holds, not the sum of their counts.
    return entry == table.end() || entry->handle != handle ? 0 : entry->ranges.size();
}

} // namespace storage
