#pragma once

#include <cstdint>
#include <span>

namespace fuzzing {

// Builds a data packet from the input (columns of any type and name, cells
// of the column's kind or, now and then, of another), loads it into a record
// set with or without declared and calculated fields, then runs the rest of
// the input as record-set operations: navigation, edits, appends, posts,
// cancels, merges, bookmarks, locates, reads of every cell.
//
// Every operation must succeed or throw one of the platform's errors and
// leave the record set consistent: its current row within its rows, no
// change left after a cancel or merge of every change, every cell readable.
// Throws Finding otherwise, and lets any other exception through.
void RunRecordSetOperations(std::span<const std::uint8_t> input);

}  // namespace fuzzing
