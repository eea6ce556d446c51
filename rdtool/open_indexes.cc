/*
 * Keeps the indexes a command has open in two lists, open_ and marked_: a number enters each only
 * once the keyed access accepted the step, and close() takes it out of both, so the destructor
 * closes just those still listed.
 */
#include "rdtool/open_indexes.h"

#include <algorithm>

#include "host/raised_error.h"
#include "storage/list_names.h"

namespace rd {
namespace {

// Raises a keyed-access status above `accepted` as an error number.
void raise_above(int16_t status, int16_t accepted, const std::string& what) {
  // A negative status is raised too, whatever `accepted` is.
  if (status > accepted || status < 0) throw RaisedError(status, what);
}

}  // namespace

OpenIndexes::~OpenIndexes() {
  for (auto number = open_.rbegin(); number != open_.rend(); ++number) {
    // A destructor must not throw, so the status is dropped.
    int16_t ignored = 0;
    keyed_access_.CloseIndex(ignored, *number);
  }
}

void OpenIndexes::open(const std::string& file, int16_t number) {
  int16_t status = 0;
  keyed_access_.OpenIndex(status, file, number);
  raise_above(status, 103, "opening " + file);
  open_.push_back(number);
}

void OpenIndexes::open_all(std::string_view base, int16_t count) {
  for (int16_t n = 1; n <= count; ++n) open(list_file_name(base, index_file_kind(n)), n);
}

void OpenIndexes::mark(int16_t number, const std::string& file) {
  int16_t status = 0;
  keyed_access_.begin_long_change(status, number);
  raise_above(status, 0, "marking " + file + " as being changed");
  marked_.push_back(number);
}

void OpenIndexes::close(int16_t number, const std::string& file) {
  int16_t status = 0;
  if (std::erase(marked_, number) > 0) {
    keyed_access_.end_long_change(status, number);
    raise_above(status, 0, "ending the change of " + file);
  }
  // Off the list before the call, so the destructor does not try a failed close again.
  std::erase(open_, number);
  keyed_access_.CloseIndex(status, number);
  raise_above(status, 0, "closing " + file);
}

}  // namespace rd
