#pragma once

namespace rd {

/// The free working memory, in bytes, that Combine Files sizes its batches from. The host's own free
/// memory says nothing about what a batch should hold, so a fixed budget stands in for it: every run
/// batches alike on every machine. With 64 KiB no list's records or keys are too long for the largest
/// batches, 51 records and 100 keys.
inline constexpr int kCombineWorkingMemory = 65536;

/// A record batch holds at most this many records plus one.
inline constexpr int kMostRecordsBatched = 50;
/// A key batch holds at most this many keys.
inline constexpr int kMostKeysBatched = 100;

/// The n of a record batch of n + 1 Add File records: the smallest of 50, the source records not yet
/// examined, and (free memory - 2 x To record length - 500) / (Add record length - 2) - 1; never below 0,
/// so that a batch always holds at least one record.
int record_batch_extra(int free_memory, int to_record_length, int add_record_length, int not_examined);

/// The keys of one key batch: the smallest of 100, (free memory - To record length - 500) / key length,
/// and the appended records not yet indexed; at least 1 while any record is left to index.
int key_batch_size(int free_memory, int to_record_length, int key_length, int not_indexed);

}  // namespace rd
