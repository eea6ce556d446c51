/*
 * Derives an index's item and key length from the handover block, and cuts or pads item values to
 * that length.
 */
#include "update/index_keys.h"

#include <algorithm>

#include "handover/list_limits.h"
#include "host/raised_error.h"

namespace rd {

KeyIndex key_index(const HandoverBlock& block, int16_t n) {
  return KeyIndex{n, block.index_item(n), key_length_of(block, n)};
}

int key_length_of(const HandoverBlock& block, int n) { return block.index_key_length(n); }

// A negative length becomes 0 before the unsigned comparison, where -1 would turn huge.
std::string key_from(const std::string& value, int length) {
  std::string key = value.substr(0, std::min<size_t>(value.size(), std::max(length, 0)));
  key.resize(std::max(length, 0), ' ');
  return key;
}

// Throws, so a caller's remaining steps, such as its commit, are skipped.
void raise_keyed_status(int16_t status) { throw RaisedError(status, "keyed access"); }

}  // namespace rd
