// The public key operations: find, step and rewind a key's cursor, insert and remove entries.
#include "storage/BTree.h"
#include "storage/BTreePages.h"
#include "storage/FilePrimitives.h"
#include "storage/Fileblock.h"
#include "storage/Journal.h"
#include "storage/KeyHeader.h"
#include "storage/Slots.h"

#include <string>
#include <string_view>

using namespace storage;

namespace {

// The flags the read operations (rewind, step, find) hand to OperationScope with the key number;
// kModeChange is what insert and remove hand it.
constexpr std::uint16_t kModeRead = kModeKey | kModeReadLock;                   // 0x600
constexpr std::uint16_t kModeChange = kModeChanges | kModeKey | kModeNeedsLock; // 0xD00

// Key texts longer than any key are cut before anything else.
std::string_view CutKeyText(const std::string& text) {
    // substr from position 0 never throws, and a text shorter than kFbMaxKeyLength comes back
    // whole. The view points into the caller's string, so that string must outlive it.
    return std::string_view(text).substr(0, kFbMaxKeyLength);
}

// The commit of a save-mode key change: every changed page and key header, then the flush.
void CommitIndex(Fileblock& fb) {
    // Handed to CommitJournalStep, which runs it after the journal is on the disk and before the
    // journal is reset, so the index changes land only behind their before-images.
    FlushIndex(fb, false);
    FileFlush(fb.indexFile, fb.network != nullptr);
}

// After the tree change of a save-mode insert or removal: its journal step ends, committed or
// replayed (`undoneCode` when a failure was undone). A refusal changed nothing.
void EndSaveModeChange(Fileblock& fb, std::uint16_t key, TreeOutcome outcome, const Descriptor& before,
                       std::int32_t undoneCode) {
    // Nothing in the tree changed, so whatever the step queued in fb.journal.pending is dropped
    // unwritten and there is nothing to commit or replay.
    if (outcome == TreeOutcome::Missing) {
        fb.journal.pending.clear();
        return;
    }
    if (outcome == TreeOutcome::Done) {
        // The key header as it stood before the change is journaled last, with no chain link
        // because no free slot was taken. If that journaling leaves FbOk false, or the commit
        // fails, control falls through to the undo below.
        JournalHeader(fb, key, KeyHeaderImage(before), kNoChainLink);
        if (FbOk && CommitJournalStep(fb, CommitIndex)) return;
    }
    // UndoJournalStep expects the in-memory state to be back first, so the descriptor is restored
    // before the replay. The cursor is invalidated because its path may name pages the replay puts
    // back.
    Descriptor& descriptor = fb.Key(key);
    descriptor = before;
    descriptor.cursorValid = false;
    UndoJournalStep(fb, undoneCode);
}

} // namespace

void FbRewindKey(Fileblock* handle, std::uint16_t key) try {
    OperationScope op(handle, kModeRead, key);
    if (!op.Passed()) return;
    Fileblock* fb = op.Open();
    Descriptor& descriptor = fb->Key(key);
    // An empty path with a valid cursor is the rewound state that FbStepKey also accepts.
    descriptor.pathDepth = 0;
    descriptor.cursorValid = true;
} catch (...) {
    FailOnException();
}

void FbStepKey(Fileblock* handle, std::uint16_t key, std::int32_t& reference, std::string& keyText) try {
    OperationScope op(handle, kModeRead, key);
    if (!op.Passed()) return;
    Fileblock* fb = op.Open();
    Descriptor& descriptor = fb->Key(key);
    // A cursor with an empty path counts as rewound even after it was invalidated, for example by
    // an undone change.
    if (descriptor.pathDepth == 0) descriptor.cursorValid = true;
    KeyPages pages(*fb, key);
    // The caller's reference and text go in as the entry. Only on Done are both overwritten;
    // otherwise the caller keeps its own values.
    KeyEntry entry{reference, std::string(CutKeyText(keyText))};
    switch (StepNext(pages, descriptor, entry)) {
    case TreeOutcome::Done:
        reference = entry.reference;
        keyText = std::move(entry.text);
        break;
    case TreeOutcome::Missing:
        Fail(fberr::kNoLargerKey);
        break;
    // No code is set here: whatever StepNext left stands.
    case TreeOutcome::Failed:
        break;
    }
} catch (...) {
    FailOnException();
}

void FbFindKey(Fileblock* handle, std::uint16_t key, std::int32_t& reference,
               const std::string& keyText) try {
    const std::string_view text = CutKeyText(keyText);
    OperationScope op(handle, kModeRead, key);
    if (!op.Passed()) return;
    Fileblock* fb = op.Open();
    Descriptor& descriptor = fb->Key(key);
    KeyPages pages(*fb, key);
    // Zeroed before the search, so every path that does not reach Done returns 0.
    reference = 0;
    std::int32_t found = 0;
    TreeOutcome outcome = SearchKey(pages, descriptor, found, text);
    if (outcome == TreeOutcome::Missing && descriptor.duplicates) {
        // The search for (text, 0) stops just before the text's first entry, if there is one.
        KeyEntry next;
        outcome = StepNext(pages, descriptor, next);
        // Example: the entries ("ab",7) and ("ab",9). The search for ("ab",0) misses, the step
        // yields ("ab",7), and 7 is returned. If the next entry were ("ac",3), the result would
        // stay Missing.
        if (outcome == TreeOutcome::Done && next.text != text) outcome = TreeOutcome::Missing;
        found = next.reference;
    }
    if (outcome == TreeOutcome::Done) {
        reference = found;
        return;
    }
    // Missing, no code at all, or a code in 10200..10299 is reported as kNoMatchingKey. Any other
    // code set by the search is left as it is.
    if (outcome == TreeOutcome::Missing || FbErrorCode == 0 || (FbErrorCode >= 10200 && FbErrorCode <= 10299))
        Fail(fberr::kNoMatchingKey);
} catch (...) {
    FailOnException();
}

void FbInsertKey(Fileblock* handle, std::uint16_t key, std::int32_t reference,
                 const std::string& keyText) try {
    const std::string_view text = CutKeyText(keyText);
    OperationScope op(handle, kModeChange, key);
    if (!op.Passed()) return;
    Fileblock* fb = op.Open();
    Descriptor& descriptor = fb->Key(key);
    // The length check comes before MarkInUse, so an overlong text is refused with nothing marked
    // or changed.
    if (text.size() > descriptor.keyLength) {
        Fail(fberr::kKeyTooLong);
        return;
    }
    MarkInUse(*fb, fberr::kSaveModeInsertUndone);
    if (!FbOk) return;
    // The snapshot that both modes restore on failure: EndSaveModeChange in save mode, pages.Undo
    // otherwise.
    const Descriptor before = descriptor;
    KeyPages pages(*fb, key);
    if (fb->saveMode) {
        BeginJournalStep(*fb);
        const TreeOutcome outcome = InsertEntry(pages, descriptor, reference, text);
        if (outcome == TreeOutcome::Done) descriptor.headerChanged = true;
        if (outcome == TreeOutcome::Missing) Fail(fberr::kDuplicateKey);
        // A failure that set no code is still reported, so the caller always sees a nonzero code.
        if (outcome == TreeOutcome::Failed && FbErrorCode == 0) Fail(fberr::kDuplicateKey);
        EndSaveModeChange(*fb, key, outcome, before, fberr::kSaveModeInsertUndone);
        return;
    }
    switch (InsertEntry(pages, descriptor, reference, text)) {
    case TreeOutcome::Done:
        descriptor.headerChanged = true;
        break;
    case TreeOutcome::Missing:
        Fail(fberr::kDuplicateKey);
        break;
    case TreeOutcome::Failed:
        // Outside save mode nothing is journaled, so only the in-memory undo puts the pages and
        // descriptor back.
        pages.Undo(before);
        if (FbErrorCode == 0) Fail(fberr::kDuplicateKey);
        break;
    }
} catch (...) {
    FailOnException();
}

void FbRemoveKey(Fileblock* handle, std::uint16_t key, std::int32_t reference,
                 const std::string& keyText) try {
    const std::string_view text = CutKeyText(keyText);
    OperationScope op(handle, kModeChange, key);
    if (!op.Passed()) return;
    Fileblock* fb = op.Open();
    // Unlike insert, removal has no length check, so MarkInUse runs before the descriptor is read.
    MarkInUse(*fb, fberr::kSaveModeRemoveUndone);
    if (!FbOk) return;
    Descriptor& descriptor = fb->Key(key);
    const Descriptor before = descriptor;
    KeyPages pages(*fb, key);
    if (fb->saveMode) {
        BeginJournalStep(*fb);
        const TreeOutcome outcome = RemoveEntry(pages, descriptor, reference, text);
        if (outcome == TreeOutcome::Done) descriptor.headerChanged = true;
        if (outcome == TreeOutcome::Missing) Fail(fberr::kKeyToDeleteNotFound);
        if (outcome == TreeOutcome::Failed && FbErrorCode == 0) Fail(fberr::kKeyToDeleteNotFound);
        EndSaveModeChange(*fb, key, outcome, before, fberr::kSaveModeRemoveUndone);
        return;
    }
    switch (RemoveEntry(pages, descriptor, reference, text)) {
    case TreeOutcome::Done:
        descriptor.headerChanged = true;
        break;
    case TreeOutcome::Missing:
        Fail(fberr::kKeyToDeleteNotFound);
        break;
    case TreeOutcome::Failed:
        pages.Undo(before);
        if (FbErrorCode == 0) Fail(fberr::kKeyToDeleteNotFound);
        break;
    }
} catch (...) {
    FailOnException();
}
