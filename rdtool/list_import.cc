/*
 * Brings the rows of a CSV file into a list: one pass checks the text, a second gives the records,
 * and one change writes them. check_import has ColumnMatch pair the header's columns with items
 * and RowMaker build each row's record, but keeps just faults, duplicates and counts. ImportedRows
 * reads the text again with the same settings and holds it to that plan, so text, settings and
 * plan must not change in between. add_records writes the records to the data file first and their
 * keys to the indexes after. plan_import runs both passes over a text in memory.
 */
#include "rdtool/list_import.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "host/raised_error.h"
#include "host/shown_text.h"
#include "index/index_file_format.h"
#include "rdtool/csv_text.h"
#include "rdtool/list_columns.h"
#include "rdtool/list_text.h"
#include "rdtool/open_indexes.h"
#include "repair/list_indexes.h"
#include "storage/list_change.h"
#include "storage/list_names.h"

namespace rd {
namespace {

// Both of these stay below kCopies, so RowMaker skips such columns with the one test `target <
// kCopies`, and targets from 0 up can index claimed_ directly.
constexpr int kNoTarget = -1;
constexpr int kLeftOut = -2;
constexpr int kCopies = 0;  // the copies column's target; items are 1 to 14

// Cuts trailing blanks, and leading ones too when `leading` is set: "  AB " gives "AB" with it and
// "  AB" without. A text of blanks alone gives an empty string.
std::string trimmed(std::string_view text, bool leading) {
  const size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  const size_t start = leading ? text.find_first_not_of(' ') : 0;
  return std::string(text.substr(start, end + 1 - start));
}

// A name as it is compared: in code page 437, blanks around it gone, letters in capitals; none when
// it has a character the code page has not (it then matches nothing).
std::optional<std::string> name_key(std::string_view utf8) {
  // utf8_to_list_text wants a place for its fault; a name that cannot be converted just fails to
  // match, so the details are dropped here.
  ListTextFault unused;
  const std::optional<std::string> text = utf8_to_list_text(utf8, &unused);
  if (!text) return std::nullopt;
  return capital_letters(trimmed(*text, true));
}

// A text of the file or the command line between quotes, shown safely: a header cell can hold an escape
// sequence or a megabyte of NUL bytes.
std::string in_quotes(std::string_view text) { return "\"" + shown_text(text) + "\""; }

// The lines a text runs over before `offset`: CR LF counts once.
int line_breaks_before(std::string_view text, size_t offset) {
  int breaks = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    // A CR directly before an LF is passed over and the LF counted in its place. In "a\r\nb\nc"
    // the offset of c is 5, and the breaks counted are those at 2 and 4.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++breaks;
  }
  return breaks;
}

// Matches the header's columns to items (targets 1 to n), the copies (kCopies), nothing asked
// (kLeftOut) or nothing found (kNoTarget).
class ColumnMatch {
 public:
  ColumnMatch(const FileDefinition& definition, const ImportSettings& settings, const CsvRow& header,
              ImportPlan& plan)
      : plan_(plan), header_(header) {
    item_names_ = item_columns(definition);
    for (const std::string& name : item_names_) item_keys_.push_back(capital_letters(trimmed(name, true)));
    // One entry more than there are items, since entry 0 (kCopies) belongs to the copies and item
    // k has entry k.
    claimed_.assign(item_keys_.size() + 1, -1);
    targets_.assign(header.fields.size(), kNoTarget);
    for (const CsvField& field : header.fields) column_keys_.push_back(name_key(field.text));
    // The map goes first, so that what it names is claimed before the remaining columns look for
    // an item of their own name.
    apply_map(settings);
    // After a map error the targets are incomplete; the caller must look at map_error before it
    // uses them.
    if (!plan_.map_error.empty()) return;
    match_by_name();
  }

  const std::vector<int>& targets() const { return targets_; }

 private:
  // Takes the entries in the order given. A wrong item is an error of the command line and ends
  // the matching, while a column the header lacks is a fault of the file and the next entry is
  // still tried.
  void apply_map(const ImportSettings& settings) {
    for (const auto& [column, item] : settings.map) {
      const std::optional<std::string> item_key = name_key(item);
      int target = kNoTarget;
      // "Note=" has an empty item: the column is to be left out. This differs from an item name
      // that cannot be converted, which has no key at all and ends as a map error.
      if (item_key && item_key->empty()) {
        target = kLeftOut;
      } else if (item_key) {
        // Stops at the first item of the name. The copies are tried after the items, so a list
        // item that is itself named like the copies column wins.
        for (size_t k = 0; k < item_keys_.size() && target == kNoTarget; ++k)
          if (item_keys_[k] == *item_key) target = static_cast<int>(k) + 1;
        if (target == kNoTarget && *item_key == capital_letters(kCopiesColumn)) target = kCopies;
      }
      if (target == kNoTarget) {
        std::string items;
        for (const std::string& name : item_names_)
          items += (items.empty() ? "" : ", ") + list_text_to_utf8(name);
        plan_.map_error = "--map: the list has no item " + in_quotes(item) + " (its items: " + items +
                          ", and " + std::string(kCopiesColumn) + ")";
        return;
      }
      const std::optional<std::string> column_key = name_key(column);
      bool found = false;
      for (size_t c = 0; c < column_keys_.size(); ++c) {
        // Columns an earlier entry took are passed over, so with two columns "Tel" the map
        // "Tel=A,Tel=B" sends the first to A and the second to B.
        if (!column_keys_[c] || !column_key || *column_keys_[c] != *column_key || mapped_.contains(c))
          continue;
        // Recorded for left-out columns as well; otherwise match_by_name would give such a column
        // to the item of its own name after all.
        mapped_.insert(c);
        assign(c, target);
        found = true;
        break;
      }
      if (!found) {
        plan_.faults.push_back(
            {header_.line, 0,
             "--map names the column " + in_quotes(column) + ", which the header row has not"});
      }
    }
  }

  // Gives each column the map did not take to the first unclaimed item of its name. If items 3 and
  // 4 are both "Phone", the first "Phone" column goes to 3 and the second to 4; a third finds none
  // free, and is reported as clashing with the column that has item 4.
  void match_by_name() {
    for (size_t c = 0; c < targets_.size(); ++c) {
      if (mapped_.contains(c)) continue;
      int target = kNoTarget;
      int taken = kNoTarget;  // an item of the name that another column has
      if (column_keys_[c]) {
        for (size_t k = 0; k < item_keys_.size() && target == kNoTarget; ++k) {
          if (item_keys_[k] != *column_keys_[c]) continue;
          // Entry k + 1, because item_keys_ counts from 0 and targets count items from 1.
          if (claimed_[k + 1] < 0) {
            target = static_cast<int>(k) + 1;
          } else {
            taken = static_cast<int>(k) + 1;
          }
        }
        if (target == kNoTarget && *column_keys_[c] == capital_letters(kCopiesColumn)) {
          if (claimed_[kCopies] < 0) {
            target = kCopies;
          } else if (taken == kNoTarget) {
            taken = kCopies;
          }
        }
      }
      if (target == kNoTarget && taken != kNoTarget) target = taken;  // told as both going there
      if (target == kNoTarget) {
        const std::string& name = header_.fields[c].text;
        // Fault columns count from 1, since 0 stands for the whole row.
        plan_.faults.push_back({header_.line, static_cast<int>(c) + 1,
                                "the column " + in_quotes(name) + " goes to no item of the list; --map " +
                                    in_quotes(name + "=ITEM") + " puts it into an item, --map " +
                                    in_quotes(name + "=") + " leaves it out"});
        continue;
      }
      assign(c, target);
    }
  }

  // Claims `target` for column `c`. When another column already has it, that one keeps it, and
  // this one is reported and left out.
  void assign(size_t c, int target) {
    targets_[c] = target;
    // Left-out columns claim nothing, so there can be many of them; kLeftOut is also negative and
    // must not index claimed_.
    if (target == kLeftOut) return;
    const int other = claimed_[target];
    if (other >= 0) {
      const std::string what = target == kCopies
                                   ? std::string(kCopiesColumn)
                                   : "item " + in_quotes(list_text_to_utf8(item_names_[target - 1]));
      plan_.faults.push_back({header_.line, static_cast<int>(c) + 1,
                              "the columns " + in_quotes(header_.fields[other].text) + " and " +
                                  in_quotes(header_.fields[c].text) + " both go to " + what});
      // Without this, two columns would fill the same item while the rows are still being checked
      // for further faults.
      targets_[c] = kLeftOut;
      return;
    }
    claimed_[target] = static_cast<int>(c);
  }

  ImportPlan& plan_;
  const CsvRow& header_;
  std::vector<std::string> item_keys_;
  std::vector<std::string> item_names_;
  std::vector<int> claimed_;  // per target: the column that has it, or -1
  std::vector<int> targets_;  // per column
  std::vector<std::optional<std::string>> column_keys_;
  std::set<size_t> mapped_;
};

// Raises a keyed-access status above `accepted` as an error number.
void raise_above(int16_t status, int16_t accepted, const std::string& what) {
  // Negative statuses raise as well; those from 0 to `accepted` return to the caller, who must
  // handle an accepted status other than 0 itself.
  if (status > accepted || status < 0) throw RaisedError(status, what);
}

}  // namespace

// Splits at commas, then at the first "=" of an entry: "Tel=PHONE,Note=" gives (Tel, PHONE) and
// (Note, empty). A further "=" belongs to the item, and a column name holding a comma cannot be
// written this way. An empty text gives an empty map, and a comma at the very end adds no entry.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_column_map(std::string_view text,
                                                                                 std::string* error) {
  std::vector<std::pair<std::string, std::string>> map;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view entry = text.substr(0, comma);
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      *error = "--map: " + in_quotes(entry) + " is not CSV column=ITEM";
      return std::nullopt;
    }
    map.emplace_back(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
    // The last entry has no comma after it, so the whole rest goes; this is what ends the loop.
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return map;
}

namespace {

// Counts every fault, and keeps the first ones.
struct FaultSink {
  // Refers to the plan's own list, so faults land in the plan directly. The total in `count` has
  // to be copied to the plan by hand at the end.
  std::vector<ImportFault>& kept;
  size_t most;
  size_t count = 0;
  void add(ImportFault fault) {
    ++count;
    if (kept.size() < most) kept.push_back(std::move(fault));
  }
};

// Makes the record of each row, as an addition in Update File makes it.
class RowMaker {
 public:
  RowMaker(const FileDefinition& definition, const DataRecord& assumed, const ImportSettings& settings,
           std::vector<int> targets, size_t header_values)
      : layout_(RecordLayout::of(definition)),
        item_names_(item_columns(definition)),
        assumed_(assumed),
        truncate_(settings.truncate),
        targets_(std::move(targets)),
        header_values_(header_values) {}

  // The record of `row` into `record`; false, with its faults added to `faults`, when it has any.
  bool make(const CsvRow& row, ImportedRecord& record, std::vector<ImportFault>& faults) const {
    // Tested before the columns are walked, as targets_ has one entry for each header value and is
    // indexed by the row's columns below.
    if (row.fields.size() != header_values_) {
      faults.push_back({row.line, 0,
                        "the row has " + std::to_string(row.fields.size()) + " values; the header row has " +
                            std::to_string(header_values_)});
      return false;
    }
    // Callers use one record for row after row, so copies and items are set back to the assumed
    // values first; otherwise an item without a column would keep the value of the row before.
    record.copies = assumed_.copies;
    for (int item = 1; item <= layout_.item_count; ++item) record.values[item] = assumed_.values[item];
    // A fault does not end the loop: the remaining columns are still checked, so one pass reports
    // all of a row's faulty values.
    bool sound = true;
    for (size_t c = 0; c < row.fields.size(); ++c) {
      const int target = targets_[c];
      if (target < kCopies) continue;
      const CsvField& field = row.fields[c];
      const int column = static_cast<int>(c) + 1;
      ListTextFault text_fault;
      std::optional<std::string> value = utf8_to_list_text(field.text, &text_fault);
      if (!value) {
        faults.push_back({field.line + line_breaks_before(field.text, text_fault.offset), column,
                          text_fault.text + " (character " + std::to_string(text_fault.character) + ")"});
        sound = false;
        continue;
      }
      if (target == kCopies) {
        const std::string number = trimmed(*value, true);
        // A blank copies value leaves the assumed copies standing, unlike a blank item value,
        // which makes the item blank.
        if (number.empty()) continue;
        // Exactly one digit is taken: " 3 " gives 3, while "10" and "-1" are refused.
        if (number.size() != 1 || number[0] < '0' || number[0] > '9') {
          faults.push_back(
              {field.line, column, in_quotes(field.text) + " is not a number of copies from 0 to 9"});
          sound = false;
          continue;
        }
        record.copies = static_cast<int16_t>(number[0] - '0');
        continue;
      }
      // Leading blanks are part of the value and stay. Trailing ones go before the length is
      // tested, so a value that is too long just by its blanks still fits.
      std::string text = trimmed(*value, false);
      // The length is compared after the conversion to code page 437, where a character is one
      // byte; the UTF-8 text of the field may have more bytes than that.
      const size_t length = static_cast<size_t>(layout_.item_lengths[target]);
      if (text.size() > length) {
        if (!truncate_) {
          faults.push_back({field.line, column,
                            "the value is " + std::to_string(text.size()) + " characters long, and " +
                                in_quotes(list_text_to_utf8(item_names_[target - 1])) + " holds " +
                                std::to_string(length) + " (--truncate cuts such values)"});
          sound = false;
          continue;
        }
        text.resize(length);
      }
      // Values are held as wide as their item: with a length of 5, "AB" becomes "AB" and three
      // blanks. add_records cuts index keys from these padded values.
      text.resize(length, ' ');
      record.values[target] = std::move(text);
    }
    return sound;
  }

 private:
  RecordLayout layout_;
  std::vector<std::string> item_names_;
  DataRecord assumed_;  // a copy: the caller's may be gone before the second pass ends
  bool truncate_;
  std::vector<int> targets_;
  size_t header_values_;
};

// The delimiter a header row of one value seems to be separated by instead (0 when none).
char other_delimiter(const CsvRow& header, char delimiter) {
  // Guesses only when a comma was asked for and the header came out as a single value: "Name;City"
  // read with commas gives ';'. The semicolon is tried before the tab.
  if (delimiter != ',' || header.fields.size() != 1) return 0;
  for (const char other : {';', '\t'})
    if (header.fields[0].text.find(other) != std::string::npos) return other;
  return 0;
}

// The values go in the order of `items`, and the matcher's block_item is a place in that order, so
// keys compared with each other must be built from the same order of items.
CompareKeys compared_keys(const ImportedRecord& record, const std::vector<int>& items) {
  std::vector<std::string> values;
  values.reserve(items.size());
  for (const int item : items) values.push_back(record.values[item]);
  return compare_keys(values);
}

}  // namespace

// Faults go into the plan as they are met, and the reading goes on to the end of the text, so
// fault_count covers the whole file even when few faults are kept. A map error is the exception:
// it returns before any data row is read, with fault_count still 0, so callers must test map_error
// as well.
ImportPlan check_import(const FileDefinition& definition, const DataRecord& assumed, int room,
                        const CsvSource& csv, const ImportSettings& settings,
                        std::span<const CompareKeys> in_list, size_t faults_kept) {
  ImportPlan plan;
  CsvReader reader(csv, settings.delimiter);
  CsvRow row;
  CsvFault fault;
  CsvReader::Read read = reader.next(row, fault);
  if (read != CsvReader::Read::kRow) {
    FaultSink sink{plan.faults, faults_kept};
    sink.add({1, 0, "the file has no header row of column names"});
    // Starts with the read that just failed, so its own fault is reported too. Rows found after it
    // are not checked, as there are no columns to match them to.
    for (; read != CsvReader::Read::kEnd; read = reader.next(row, fault))
      if (read == CsvReader::Read::kFault) sink.add({fault.line, fault.column, fault.text});
    plan.fault_count = sink.count;
    return plan;
  }
  // A copy, because `row` is overwritten by the next read while the header is needed again at the
  // end for the delimiter guess.
  const CsvRow header = row;
  for (const CsvField& field : header.fields) plan.columns.push_back(field.text);
  std::vector<int> targets = ColumnMatch(definition, settings, header, plan).targets();
  if (!plan.map_error.empty()) return plan;
  // The count starts with the faults ColumnMatch put into the plan itself. It is taken before the
  // line below cuts the list, so the faults cut off are still counted.
  FaultSink sink{plan.faults, faults_kept, plan.faults.size()};
  if (plan.faults.size() > faults_kept) plan.faults.resize(faults_kept);
  const RowMaker maker(definition, assumed, settings, std::move(targets), header.fields.size());

  const bool compared = !settings.compared_items.empty();
  DuplicateMatcher matcher(settings.block_item);
  // Records of the list get the numbers 0 and up and rows of the file get negative ones, so the
  // two cannot collide in the matcher.
  if (compared)
    for (size_t k = 0; k < in_list.size(); ++k) matcher.add(static_cast<int>(k), in_list[k]);
  size_t data_rows = 0;
  std::optional<size_t> room_fault;  // its place among the faults kept, its words told at the end
  bool past_room = false;
  ImportedRecord record;
  std::vector<ImportFault> row_faults;
  while ((read = reader.next(row, fault)) != CsvReader::Read::kEnd) {
    if (read == CsvReader::Read::kFault) {
      sink.add({fault.line, fault.column, fault.text});
      continue;
    }
    // Rows the reader could not parse are not counted here. Duplicates are, as duplicate_rows
    // holds places in this count and ImportedRows counts the same way.
    ++data_rows;
    // Once the room is used up, further rows are merely counted for the message. Rows the reader
    // cannot parse are still reported.
    if (past_room) continue;
    row_faults.clear();
    const bool sound = maker.make(row, record, row_faults);
    std::optional<CompareKeys> keys;
    // A faulty row has no complete record to compare, so it is not taken for a duplicate and
    // counts against the room.
    if (compared && sound) {
      keys = compared_keys(record, settings.compared_items);
      if (matcher.exact(*keys)) {
        plan.duplicate_rows.push_back(data_rows);
        continue;
      }
    }
    // Duplicates take no room. With room for 2 and row 2 a duplicate, row 3 still fits (3 - 1 = 2)
    // and row 4 does not (4 - 1 = 3). A negative room counts as 0.
    if (data_rows - plan.duplicate_rows.size() > static_cast<size_t>(std::max(room, 0))) {
      // Must come before the add: the size now is the index the fault will get. When the list of
      // kept faults is full there is no such entry, and room_fault stays unset.
      if (plan.faults.size() < faults_kept) room_fault = plan.faults.size();
      sink.add({row.line, 0, ""});
      past_room = true;
      continue;
    }
    for (ImportFault& row_fault : row_faults) sink.add(std::move(row_fault));
    if (!sound) continue;
    ++plan.record_count;
    // Lets later rows be compared with this one. Rows left out as duplicates need no entry, since
    // an equal one is already in the matcher.
    if (keys) matcher.add(-static_cast<int>(data_rows), *keys);
  }
  if (room_fault) {
    // The words wait until here because they tell the total of the rows, which is known only after
    // the last one is read.
    plan.faults[*room_fault].text = "the list has room for " + std::to_string(std::max(room, 0)) +
                                    (room == 1 ? " more record" : " more records") + ", and the file holds " +
                                    std::to_string(data_rows) + " rows: from this one on they do not fit";
  }
  plan.fault_count = sink.count;
  if (plan.fault_count > 0) plan.looks_delimited_by = other_delimiter(header, settings.delimiter);
  return plan;
}

struct ImportedRows::Rows {
  Rows(CsvSource csv, const ImportSettings& settings) : reader(std::move(csv), settings.delimiter) {}
  CsvReader reader;
  std::optional<RowMaker> maker;
  // Not owned: the plan handed to the constructor must outlive the ImportedRows.
  const ImportPlan* plan = nullptr;
  size_t row = 0;        // data rows read
  size_t given = 0;      // records given
  size_t duplicate = 0;  // the next of the plan's duplicate rows
  CsvRow read;
  std::vector<ImportFault> faults;
};

namespace {

[[noreturn]] void changed_since_checked() {
  throw RaisedError(error_number::kInputPastEnd, "the CSV file changed since it was checked");
}

}  // namespace

ImportedRows::ImportedRows(const FileDefinition& definition, const DataRecord& assumed, CsvSource csv,
                           const ImportSettings& settings, const ImportPlan& plan)
    : rows_(std::make_unique<Rows>(std::move(csv), settings)) {
  rows_->plan = &plan;
  CsvFault fault;
  // The header must again be readable and have as many values as in the check, since the row maker
  // expects that count of every row.
  if (rows_->reader.next(rows_->read, fault) != CsvReader::Read::kRow ||
      rows_->read.fields.size() != plan.columns.size())
    changed_since_checked();
  // ColumnMatch needs a plan to write into; this local one takes its output, and the checked plan
  // stays as it is.
  ImportPlan matched;
  std::vector<int> targets = ColumnMatch(definition, settings, rows_->read, matched).targets();
  rows_->maker.emplace(definition, assumed, settings, std::move(targets), plan.columns.size());
}

// Defined here, where Rows is a complete type; the unique_ptr could not delete it from the header,
// which only declares it.
ImportedRows::~ImportedRows() = default;

// Makes each record again with the same RowMaker rules and compares the outcome with the plan. A
// row that no longer parses, one with a fault, or more or fewer records than were counted raises
// the error.
bool ImportedRows::next(ImportedRecord& record) {
  Rows& rows = *rows_;
  CsvFault fault;
  while (true) {
    const CsvReader::Read read = rows.reader.next(rows.read, fault);
    if (read == CsvReader::Read::kFault) changed_since_checked();
    if (read == CsvReader::Read::kEnd) {
      if (rows.given != rows.plan->record_count) changed_since_checked();
      return false;
    }
    ++rows.row;
    const std::vector<size_t>& duplicates = rows.plan->duplicate_rows;
    // duplicate_rows is in ascending order, so one position moving forward is enough. With {2, 5},
    // row 2 is skipped and the position then waits for row 5.
    if (rows.duplicate < duplicates.size() && duplicates[rows.duplicate] == rows.row) {
      ++rows.duplicate;
      continue;
    }
    rows.faults.clear();
    // The count goes up only when the record was made. Passing the plan's count is caught at once,
    // before the extra record reaches the caller.
    if (!rows.maker->make(rows.read, record, rows.faults) || ++rows.given > rows.plan->record_count)
      changed_since_checked();
    return true;
  }
}

ImportPlan plan_import(const FileDefinition& definition, const DataRecord& assumed, int room,
                       std::string_view csv, const ImportSettings& settings) {
  // No list records are given to compare with, so duplicates are found among the rows alone, and
  // the limit is so high that every fault is kept.
  ImportPlan plan = check_import(definition, assumed, room, text_source(csv), settings, {},
                                 std::numeric_limits<size_t>::max());
  if (!plan.map_error.empty() || plan.fault_count > 0) return plan;
  // Each pass gets a source of its own over `csv`, so the second begins at the start of the text
  // again.
  ImportedRows rows(definition, assumed, text_source(csv), settings, plan);
  ImportedRecord record;
  while (rows.next(record)) plan.records.push_back(record);
  return plan;
}

void add_records(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base,
                 const FileDefinition& definition, std::span<const ImportedRecord> records,
                 const ImportProgress& progress) {
  size_t given = 0;
  add_records(
      fs, keyed_access, base, definition, records.size(),
      [&](ImportedRecord& record) {
        if (given == records.size()) return false;
        record = records[given++];
        return true;
      },
      progress);
}

void add_records(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base,
                 const FileDefinition& definition, size_t count,
                 const std::function<bool(ImportedRecord&)>& next, const ImportProgress& progress) {
  const std::vector<ListIndex> indexes = list_indexes(definition, base);
  // One step for each record written and one for each key: 100 records with 3 indexes make 400
  // steps. Worked out in 64 bits so the product does not overflow an int.
  const int64_t total = static_cast<int64_t>(count) * static_cast<int64_t>(1 + indexes.size());
  int64_t done = 0;
  auto step = [&] {
    ++done;
    if (progress) progress(done, total);
  };

  // Declared outside the block below, so an error thrown inside it closes the indexes and the data
  // file before this object is destroyed.
  ListChange change(fs, base);
  {
    // Closed (the indexes before the data file) before the change commits or is rolled back.
    DataFile data = OpenDataFile(fs, base, RecordLayout::of(definition));
    // The records the import takes: released ones (at or below high_record), then those above it. The
    // journal holds the old bytes of every block they and the index pages overwrite; its writes are held
    // until the commit (or each mebibyte), so the import flushes it a few times, not once a record.
    OpenIndexes open(keyed_access);
    for (const ListIndex& index : indexes) {
      open.open(index.file, static_cast<int16_t>(index.number));
      open.mark(static_cast<int16_t>(index.number), index.file);
    }
    // One batch per index, held until all records are written, so that each index can take its
    // keys sorted and in one go.
    std::vector<std::vector<IndexEntry>> keys(indexes.size());
    for (std::vector<IndexEntry>& batch : keys) batch.reserve(count);
    ImportedRecord imported;
    while (next(imported)) {
      const int record = data.AllocateRecord(HeaderWrite::kLater);
      DataRecord& buffer = data.record();
      buffer.copies = imported.copies;
      buffer.values = imported.values;
      data.WriteRecord(record);
      for (size_t j = 0; j < indexes.size(); ++j) {
        // The key is the front of the padded value: for an item 20 wide with a key length of 10,
        // "SMITH" gives "SMITH" and five blanks.
        keys[j].push_back({imported.values[indexes[j].item].substr(0, indexes[j].key_length),
                           static_cast<int16_t>(record)});
      }
      step();
    }
    // Writes the header that AllocateRecord was told to leave for later, once for the whole import
    // instead of once a record.
    data.WriteDataHeader();
    for (size_t j = 0; j < indexes.size(); ++j) {
      // InsertSortedKeys takes its batch in order, and the records came in the order of the rows,
      // not of their keys.
      std::sort(keys[j].begin(), keys[j].end());
      const int16_t number = static_cast<int16_t>(indexes[j].number);
      // The records are new ones, so none of their keys is in the index yet: one batch, each page
      // written once. An index that names one of them already (an entry left for a released record)
      // refuses the batch whole; then they go in one by one, the entry that is there kept as it is.
      int16_t status = 0;
      keyed_access.InsertSortedKeys(status, number, keys[j]);
      raise_above(status, 102, "adding the records' keys to " + indexes[j].file);
      // Runs through the entries even when the batch was taken whole, because each key still
      // counts as a step of the progress. Keys are inserted singly only after status 102.
      for (const IndexEntry& entry : keys[j]) {
        if (status == 102) {
          int16_t single = 0;
          keyed_access.InsertKey(single, number, entry.record, entry.key);
          // Here 102 means this one entry is already in the index, which is accepted; any higher
          // or negative status ends the import.
          raise_above(single, 102,
                      "adding record " + std::to_string(entry.record) + " to " + indexes[j].file);
        }
        step();
      }
      open.close(static_cast<int16_t>(indexes[j].number), indexes[j].file);
    }
  }
  // Reached only when nothing was thrown, and placed after the block so that the files are closed
  // by the time the change is made final.
  change.commit();
}

}  // namespace rd
