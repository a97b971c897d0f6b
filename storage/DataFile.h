#pragma once

#include "storage/Fileblock.h"

#include <array>
#include <cstdint>

// The data file: fixed-length records addressed by number, record 0 its header
// (first free record, free count, records allocated, record length, number of keys, in-use
// mark; little-endian at offsets 0, 4, 8, 12, 16 and 20).
namespace storage {

using DataHeaderImageBytes = std::array<unsigned char, kDataHeaderBytes>;
// The in-use mark: set before the first change after an open, cleared by a clean close.
constexpr std::int64_t kDataInUseOffset = 20;

// The 21-byte header from descriptor 0 and the number of keys, with `inUse` at offset 20.
DataHeaderImageBytes DataHeaderImage(const Fileblock& fb, std::uint8_t inUse);
// Writes that image at offset 0 of the data file.
void WriteDataHeader(Fileblock& fb, std::uint8_t inUse);

struct DataHeader {
    std::int32_t firstFree = -1;
    std::int32_t freeCount = 0;
    std::int32_t allocated = 0;
    std::int32_t recordLength = 0;
    std::uint32_t numberOfKeys = 0;
    std::uint8_t inUse = 0;
};
DataHeader ParseDataHeader(const DataHeaderImageBytes& image);

// The header's own fields could be those of a data file (10010 otherwise): the record length
// and the counters. Checked before anything is done with them, a journal's replay included.
void CheckDataHeader(Fileblock& fb);
// The same, and the file's size against them (10010): the file holds the records the header
// counts and no more. `appendMayBeUndone`: a journal that puts back a data header is about to
// be replayed; the append it undoes may have left one record more, or counted one that never
// reached the disk.
void CheckDataFile(Fileblock& fb, bool appendMayBeUndone = false);

// The stamp of a save-mode session that changed the file: 4 bytes of the header record past
// the header, never 0, written before the session's first change and cleared again by its clean
// close. The data header image every journal of that session carries holds the same bytes at the
// same offset, so a journal tells whose it is: a copy of the file put back from before that
// session has another, or none. Files at rest, records shorter than kSessionStampEnd and journals
// of older builds hold zeros there: 0, no stamp.
constexpr std::int64_t kSessionStampOffset = 24;
constexpr std::int32_t kSessionStampEnd = 28;
// The stamp in a data file of `recordLength`-byte records and `size` bytes; 0 when it has none
// (or the file ends before it). A read failure sets its code.
std::uint32_t ReadSessionStamp(FileRecord& data, std::int32_t recordLength, std::int64_t size);
// Before a save-mode session's first change: a new stamp, on the disk before any journal of the
// session is written. Nothing when the session has one already, or for records too short to
// carry one. When it cannot be written the change fails with `undoneCode`: nothing of it was done.
void StampSession(Fileblock& fb, std::int32_t undoneCode);
// Zeros in the place of a stamp, on the disk: only once no journal that carries it is left.
void ClearSessionStamp(Fileblock& fb);

// Walks the free chain once (bounded by the free count) unless it was walked already, and
// notes its records in fb.freeRecords. False only when a read failed (its code is set).
bool LearnFreeRecords(Fileblock& fb);

} // namespace storage
