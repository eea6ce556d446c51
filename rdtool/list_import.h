#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "index/keyed_access.h"
#include "rdtool/csv_text.h"
#include "rdtool/duplicate_finder.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"

namespace rd {

/// A record an import adds: its label copies and its item values, each as wide as its item.
struct ImportedRecord {
  int16_t copies = 1;
  std::array<std::string, kMaxItems + 1> values;  // items 1 to n; entry 0 unused
};

/// How the columns of a CSV file go to the items of a list.
struct ImportSettings {
  /// Column name -> item column name (list_columns.h) or "copies", both in UTF-8 and without regard to
  /// letter case; an empty item leaves the column out. Columns not named here go to the item (or to
  /// the copies) of their own name.
  std::vector<std::pair<std::string, std::string>> map;
  /// Cut a value longer than its item to the item's length instead of refusing it.
  bool truncate = false;
  /// The delimiter between the values of a row: a comma, or as --delimiter says.
  char delimiter = ',';
  /// With --skip-duplicates: the items (1 to n) records are compared on, as rdtool duplicates compares
  /// them (exact), and the place among them of the one that blocks; none compares nothing.
  std::vector<int> compared_items;
  std::optional<size_t> block_item;
};

/// A fault that keeps the file from being imported: where (line from 1; column from 1, 0 for the whole
/// row) and why, in words.
struct ImportFault {
  int line = 0;
  int column = 0;
  std::string text;
};

/// What the check of a CSV file against a list comes to.
struct ImportPlan {
  /// --map cannot be taken for this list (an entry without "=", an item the list has not): the command
  /// line is wrong, and the file is not looked at.
  std::string map_error;
  /// The first faults found in the whole file (up to the count kept), in line order; the file is
  /// imported only when there is none.
  std::vector<ImportFault> faults;
  /// The count of all faults found, those not kept too.
  size_t fault_count = 0;
  /// The records the rows give, in row order (when there is no fault): plan_import only.
  std::vector<ImportedRecord> records;
  /// The count of records the rows give, the rows left out as duplicates not counted.
  size_t record_count = 0;
  /// The rows (from 1, after the header row) left out as duplicates of a record in the list or of an
  /// earlier row.
  std::vector<size_t> duplicate_rows;
  /// The column names of the header row, in UTF-8, for the faults' words.
  std::vector<std::string> columns;
  /// When a refused file looks separated by semicolons or tabs rather than the delimiter asked for:
  /// that delimiter (else 0).
  char looks_delimited_by = 0;
};

/// Checks the CSV text `csv` (csv_text.h, UTF-8) against a list of `definition` whose assumed values
/// record is `assumed` and which has room for `room` more records. The header row's columns go to items
/// by name, without regard to letter case and to blanks around the names, or by `settings.map`; the
/// k-th column of a name goes to the k-th item of that name, and a column named "copies" that no item
/// takes holds the copies. Each row then gives a record as an addition in Update File makes it: the
/// assumed values and their copies, and for each column its value in place of its item's (an empty
/// value is a blank item; an empty copies value keeps the assumed copies). Faults: a row CSV cannot
/// read, a row whose count of values is not the header's, a column that goes to no item or to an item
/// another column has, a character code page 437 has not (or bytes that are not UTF-8), a value longer
/// than its item after its trailing blanks (unless `settings.truncate`), copies that are not a number
/// from 0 to 9, and the rows past `room`.
ImportPlan plan_import(const FileDefinition& definition, const DataRecord& assumed, int room,
                       std::string_view csv, const ImportSettings& settings);

/// The first pass of an import, which reads `csv` once, a chunk at a time, keeping only the first
/// `faults_kept` faults and the counts (plan_import says what is checked). With
/// `settings.compared_items`, a row whose values on them equal (DuplicateMatcher: exact) those of a
/// record of `in_list` or of an earlier row is left out, and takes no room.
ImportPlan check_import(const FileDefinition& definition, const DataRecord& assumed, int room,
                        const CsvSource& csv, const ImportSettings& settings,
                        std::span<const CompareKeys> in_list, size_t faults_kept);

/// The second pass: the records of a file that check_import found without fault, read anew from its
/// start, one at a time. The rows must be those checked: a file changed in between raises 62.
class ImportedRows {
 public:
  ImportedRows(const FileDefinition& definition, const DataRecord& assumed, CsvSource csv,
               const ImportSettings& settings, const ImportPlan& plan);
  ~ImportedRows();
  /// The next record into `record`; false after the last.
  bool next(ImportedRecord& record);

 private:
  struct Rows;
  std::unique_ptr<Rows> rows_;
};

/// Reads a --map value, "CSV column=ITEM,...", into its pairs: none, with `error` told, when an entry
/// has no "=".
std::optional<std::vector<std::pair<std::string, std::string>>> parse_column_map(std::string_view text,
                                                                                 std::string* error);

/// Told as an import writes: steps done of the total (a record written, a key added).
using ImportProgress = std::function<void(int64_t done, int64_t total)>;

/// Adds `records` to list `base` ("NAME" or "D:NAME") of `definition` as one change under the list's
/// journal (storage/list_change.h): each record takes a record of the data file as an addition does
/// (released records first, the last released first, then those above high_record) and is written,
/// the data header is written once after them, then every index of the list takes the new keys in one
/// batch sorted by key and record number. The records already there are not touched. The caller has
/// made sure they fit. A failure (a full disk, a damaged data file or index) is raised once every file
/// of the change is closed and the change rolled back, the list as it was.
void add_records(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base,
                 const FileDefinition& definition, std::span<const ImportedRecord> records,
                 const ImportProgress& progress = {});

/// The same, the `count` records given one at a time by `next` (false after the last), so that only
/// their keys are held.
void add_records(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base,
                 const FileDefinition& definition, size_t count,
                 const std::function<bool(ImportedRecord&)>& next, const ImportProgress& progress = {});

}  // namespace rd
