#pragma once

#include <cstdint>
#include <string>

#include "handover/handover_block.h"

namespace rd {

/// The keys of the current list's indexes as Update File forms them from item values.

/// The index records are looked up by: the one chosen at the look-up prompt.
struct KeyIndex {
  int16_t number = 1;  // 1 to `index_count`
  int item = 0;        // the key item: the item the index is on
  int key_length = 0;  // min(length of the key item, `max_key_length`)
};

/// Index `n` (1 to `index_count`) of the current list.
KeyIndex key_index(const HandoverBlock& block, int16_t n);

/// The key length of index `n`: its item's length, at most `max_key_length`; 0 when the index names no
/// item from 1 to 14.
int key_length_of(const HandoverBlock& block, int n);

/// `value` cut or blank-padded to `length`: a key as the index holds it.
std::string key_from(const std::string& value, int length);

/// Raises a keyed-access status that the caller does not accept, for the error trap.
[[noreturn]] void raise_keyed_status(int16_t status);

}  // namespace rd
