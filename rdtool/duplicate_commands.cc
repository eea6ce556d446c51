/*
 * Finds records of a list that likely stand for one addressee, reports them in groups and, on
 * request, deletes the surplus ones. The command takes the list's lock first, picks the items to
 * compare, and reads each record in use into memory, both as stored and as normalised keys. The
 * finder works on the keys, while the output shows the stored values. Deletion comes last, after
 * the groups have been listed or written as CSV, and relies on the lock still being held so that
 * the record numbers found stay true. Item numbers count from 1, whereas columns and places among
 * the chosen items count from 0.
 */
#include "rdtool/duplicate_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "host/raised_error.h"
#include "host/shown_text.h"
#include "rdtool/csv_text.h"
#include "rdtool/duplicate_finder.h"
#include "rdtool/list_columns.h"
#include "rdtool/list_commands.h"
#include "rdtool/list_text.h"
#include "rdtool/open_indexes.h"
#include "storage/data_file.h"
#include "storage/library_file.h"
#include "storage/list_change.h"
#include "storage/list_names.h"
#include "storage/record_deletion.h"

namespace rd {
namespace {

// clang-format off
constexpr ToolOption kDuplicatesOptions[] = {
    {"--items", "", "A,B", "\"A,B,...\": compare the records on the items A, B, ...\n(named as rdtool export names its columns)"},
    {"--csv", "", "FILE", "write the groups into FILE as CSV instead of listing them"},
    {"--remove", "", "", "delete all but the first record of each exact group"},
    {"--dry-run", "", "", "with --remove: tell what it would delete, and delete nothing"},
};
// clang-format on

// Words of item names (in capitals) that suggest what an item holds.
constexpr std::string_view kNameWords[] = {"NAME"};
constexpr std::string_view kStreetWords[] = {"STREET", "ADDRESS", "ROAD"};
constexpr std::string_view kZipWords[] = {"ZIP", "POST", "PLZ"};
constexpr std::string_view kCityWords[] = {"CITY", "TOWN"};

// Matches a word anywhere in the name, not just a whole word: "Surname" suggests a name and
// "Hometown" a city. The words must be in capitals, as only the column is converted here.
bool suggests(const std::string& column, std::span<const std::string_view> words) {
  const std::string capitals = capital_letters(column);
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return capitals.find(word) != std::string::npos; });
}

// The place of the first of `items` whose column suggests a zip, else a city.
std::optional<size_t> block_item_of(const std::vector<int>& items, const std::vector<std::string>& columns) {
  // The zip words go through all the items before the city words get a turn, so a zip wins
  // wherever it stands: for the items City, Zip the result is 1, not 0.
  for (const auto words :
       {std::span<const std::string_view>(kZipWords), std::span<const std::string_view>(kCityWords)}) {
    for (size_t at = 0; at < items.size(); ++at)
      if (suggests(columns[items[at] - 1], words)) return at;
  }
  // Without a block item the finder blocks on the first characters of the first item alone.
  return std::nullopt;
}

}  // namespace

ComparedItems suggested_items(const std::vector<std::string>& columns) {
  // Has to be known before the loop, since a city standing ahead of the zip would otherwise be
  // chosen too. With Name, Street, Zip, City the items are 1, 2, 3 and the block item is place 2;
  // without the Zip column, City is taken in its stead.
  const bool has_zip = std::any_of(columns.begin(), columns.end(),
                                   [](const std::string& column) { return suggests(column, kZipWords); });
  ComparedItems chosen;
  for (size_t at = 0; at < columns.size(); ++at) {
    const std::string& column = columns[at];
    if (suggests(column, kNameWords) || suggests(column, kStreetWords) ||
        suggests(column, has_zip ? std::span<const std::string_view>(kZipWords) : kCityWords))
      chosen.items.push_back(static_cast<int>(at + 1));
  }
  chosen.block_item = block_item_of(chosen.items, columns);
  return chosen;
}

namespace {

// The items --items names, letter case aside; none, with `error` said, for a name no column has.
std::optional<ComparedItems> named_items(std::string_view text, const std::vector<std::string>& columns,
                                         std::string* error) {
  ComparedItems chosen;
  // Each round takes one name off the front of `text`. A trailing comma leaves an empty name,
  // which is looked up like the others.
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    ListTextFault fault;
    // The command line is UTF-8 and the columns are list text, so the name is converted before the
    // two are compared.
    const std::optional<std::string> list_name = utf8_to_list_text(name, &fault);
    const std::string wanted = list_name ? capital_letters(*list_name) : std::string();
    // A name that cannot be converted matches no column: the loop then runs to the end and gives
    // the same error as an unknown name.
    size_t at = 0;
    while (at < columns.size() && (!list_name || capital_letters(columns[at]) != wanted)) ++at;
    if (at == columns.size()) {
      std::string names;
      for (const std::string& column : columns)
        names += (names.empty() ? "" : ", ") + shown_text(list_text_to_utf8(column));
      *error = "--items: the list has no item \"" + shown_text(name) + "\"; its items are " + names;
      return std::nullopt;
    }
    // An item named twice is compared once, at the place where it was first named:
    // "City,Name,city" gives City, Name.
    if (std::find(chosen.items.begin(), chosen.items.end(), at + 1) == chosen.items.end())
      chosen.items.push_back(static_cast<int>(at + 1));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  chosen.block_item = block_item_of(chosen.items, columns);
  return chosen;
}

std::string without_trailing_blanks(const std::string& value) {
  const size_t end = value.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

// "0.93": a similarity as the output names it, cut (not rounded) to two places, so that a similarity
// below the threshold never shows as the threshold.
std::string two_places(double similarity) {
  // The longest text expected is "1.00", five bytes with its end.
  char text[8];
  // 0.957 becomes 95.7, then 95, and prints as "0.95"; the format alone would round it to "0.96".
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(static_cast<int>(similarity * 100)) / 100);
  return text;
}

std::string counted(size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the records were read for: the chosen items' values of each record in use, as the list holds
// them.
struct ReadList {
  // Kept after reading because a removal opens the data file and its indexes again from it.
  FileDefinition definition;
  std::vector<std::string> columns;
  ComparedItems items;
  // Runs in step with `values`: the same place in both belongs to the same record. These hold the
  // normalised keys, the other the text to show.
  std::vector<ComparedRecord> compared;
  std::vector<std::vector<std::string>> values;  // per compared record: the chosen items' values
};

// Deletes `records` of list `base` as one change, each as Update File deletes a record.
void delete_records(ToolContext& context, const std::string& base, const FileDefinition& definition,
                    const std::vector<int>& records) {
  const auto index_count = static_cast<int16_t>(definition.index_count());
  // Begun before the files are opened, so that all the deletions fall within the one change.
  ListChange change(context.files, base);
  {
    // Closed (the indexes before the data file) before the change commits or is rolled back.
    DataFile data = OpenDataFile(context.files, base, RecordLayout::of(definition));
    OpenIndexes indexes(context.keyed_access);
    indexes.open_all(base, index_count);
    for (const int record : records) {
      const DataRecord& read = data.ReadRecord(record);
      FiledKeys keys;
      // An index files a record under the beginning of its item's value, so the key is cut to the
      // index's key length: "SMITH John" with a length of 5 is filed under "SMITH". Indexes and
      // `values` are both counted from 1 here, without the shift that columns need. The keys are
      // copied out before the record is deleted.
      for (int16_t n = 1; n <= index_count; ++n) {
        const int item = definition.index_item(n);
        keys[n] = read.values[item].substr(0, static_cast<size_t>(definition.key_length(n)));
      }
      delete_data_record(context.keyed_access, index_count, keys, data, static_cast<int16_t>(record));
    }
  }
  // Reached when all the deletions have succeeded; an error thrown on the way passes it by and
  // leaves the change uncommitted.
  change.commit();
}

void print_group(std::ostream& out, const DuplicateGroup& group, size_t number, const ReadList& list,
                 const std::vector<size_t>& place_of) {
  out << (group.kind == DuplicateGroup::Kind::kExact ? "exact" : "near") << " group " << number << ": "
      << counted(group.records.size(), "record", "records");
  // An exact group has no similarity to tell, as its keys are equal.
  if (group.kind == DuplicateGroup::Kind::kNear) out << ", similarity " << two_places(group.similarity);
  out << "\n";
  for (const int record : group.records) {
    out << "  record " << record << ":";
    // A group knows its records by number alone; `place_of` leads from the number to the values
    // read.
    const std::vector<std::string>& values = list.values[place_of[record]];
    for (size_t i = 0; i < values.size(); ++i)
      out << (i == 0 ? " " : " | ") << shown_text(list_text_to_utf8(without_trailing_blanks(values[i])));
    out << "\n";
  }
}

// Writes one row per record and group, so a record that is in an exact group and also in a near
// one appears twice. The header is written even when there are no groups.
std::string groups_csv(const std::vector<DuplicateGroup>& groups, const ReadList& list,
                       const std::vector<size_t>& place_of) {
  std::string csv;
  std::vector<std::string> header = {"group", "kind", "similarity", "record"};
  for (const int item : list.items.items) header.push_back(list_text_to_utf8(list.columns[item - 1]));
  append_csv_row(csv, header);
  for (size_t g = 0; g < groups.size(); ++g) {
    const DuplicateGroup& group = groups[g];
    for (const int record : group.records) {
      std::vector<std::string> row = {std::to_string(g + 1),
                                      group.kind == DuplicateGroup::Kind::kExact ? "exact" : "near",
                                      two_places(group.similarity), std::to_string(record)};
      // The values go out as UTF-8 without the escaping that the listing applies through
      // shown_text.
      for (const std::string& value : list.values[place_of[record]])
        row.push_back(list_text_to_utf8(without_trailing_blanks(value)));
      append_csv_row(csv, row);
    }
  }
  return csv;
}

}  // namespace

std::span<const ToolOption> duplicates_options() { return kDuplicatesOptions; }

// Expects the list's name as the first operand. Wrong options are refused before the list is
// locked, and problems with the items before any record is read.
int run_duplicates(ToolContext& context, const CommandLine& line) {
  const std::optional<std::string> name = list_operand(context, "duplicates", line.operands[0]);
  if (!name) return 2;
  const bool remove = line.has("--remove");
  const bool dry_run = line.has("--dry-run");
  if (dry_run && !remove) {
    context.err << "rdtool duplicates: --dry-run goes with --remove\n";
    return 2;
  }
  // Held until the function returns, which covers reading, reporting and deleting.
  const std::optional<std::unique_ptr<FileLock>> lock = take_list(context, "duplicates", *name);
  if (!lock) return 2;

  ReadList list;
  try {
    list.definition = open_library_file(context.files, *name).ReadFileDefinition();
    list.columns = item_columns(list.definition);
    if (line.has("--items")) {
      std::string error;
      const std::optional<ComparedItems> named = named_items(line.value_of("--items"), list.columns, &error);
      if (!named) {
        context.err << "rdtool duplicates: " << error << "\n";
        return 2;
      }
      list.items = *named;
    } else {
      list.items = suggested_items(list.columns);
      // Can happen with suggested items only: named_items returns at least one item or an error.
      if (list.items.items.empty()) {
        context.err << "rdtool duplicates: " << *name
                    << ": no item's name suggests a name, street, zip or city; name the items to compare "
                       "with --items\n";
        return 2;
      }
    }
    // Records equal only on, say, the city are different addressees: a removal compares a name too.
    const bool names_compared = std::any_of(list.items.items.begin(), list.items.items.end(), [&](int item) {
      return suggests(list.columns[item - 1], kNameWords);
    });
    // Applies to a dry run as well, so that it refuses what the real removal would refuse.
    if (remove && !names_compared) {
      context.err << "rdtool duplicates: --remove deletes records only when a name is among the items "
                     "compared; add an item whose name holds \"name\" to --items\n";
      return 2;
    }
    // Closed at the end of the try block, before delete_records opens the same file again.
    DataFile data = OpenDataFile(context.files, *name, RecordLayout::of(list.definition));
    list.compared.reserve(data.header().used_count);
    for (int record = kFirstDataRecord; record <= data.header().high_record; ++record) {
      const DataRecord& read = data.ReadRecord(record);
      // Skipped numbers make a record's place in `compared` differ from its number, hence
      // `place_of` below.
      if (!read.in_use()) continue;
      std::vector<std::string> values;
      for (const int item : list.items.items) values.push_back(read.values[item]);
      // The keys are made from `values` before the next line moves them away.
      list.compared.push_back({record, compare_keys(values)});
      list.values.push_back(std::move(values));
    }
  } catch (const RaisedError& error) {
    context.err << "rdtool duplicates: cannot read the list " << *name << ": " << error.what() << "\n";
    return 2;
  }

  const std::vector<DuplicateGroup> groups = find_duplicates(list.compared, list.items.block_item);
  // Indexed by record number, with one entry more than the capacity because numbers do not start
  // at 0. Numbers not in use keep the value 0, so look up only records that were compared.
  std::vector<size_t> place_of(kMaxCapacity + 1);
  for (size_t at = 0; at < list.compared.size(); ++at) place_of[list.compared[at].record] = at;
  size_t exact = 0;
  std::vector<int> extra;  // all but the first record of each exact group
  std::vector<size_t> extra_group;
  for (size_t g = 0; g < groups.size(); ++g) {
    // A near group also lists the records of any exact group it links, so taking deletions from it
    // would remove records that are merely similar.
    if (groups[g].kind != DuplicateGroup::Kind::kExact) continue;
    ++exact;
    // The finder sorts each group's numbers, so the record kept is the lowest: of records 3 and 5,
    // record 5 goes.
    for (size_t r = 1; r < groups[g].records.size(); ++r) {
      extra.push_back(groups[g].records[r]);
      // Near groups count too, so the number agrees with the listing: the second exact group may
      // well be group 4.
      extra_group.push_back(g + 1);
    }
  }
  const std::string found = groups.empty() ? "no records alike"
                                           : counted(exact, "exact group", "exact groups") + ", " +
                                                 counted(groups.size() - exact, "near group", "near groups");

  std::ostream& out = context.out;
  if (line.has("--csv")) {
    const std::string file = line.value_of("--csv");
    // Built in full before the file is opened, since opening empties a file already there.
    const std::string csv = groups_csv(groups, list, place_of);
    std::ofstream output(file, std::ios::binary | std::ios::trunc);
    if (output) output.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    // Buffered text may reach the disk only on closing, so the stream is tested after this. A
    // failure returns before any deletion is made.
    if (output) output.close();
    if (!output) {
      context.err << "rdtool duplicates: cannot write " << file << ": " << std::strerror(errno) << "\n";
      return 2;
    }
    out << *name << ": " << found << " written to " << file << "\n";
  } else {
    std::string compared_on;
    for (const int item : list.items.items)
      compared_on +=
          (compared_on.empty() ? "" : ", ") + shown_text(list_text_to_utf8(list.columns[item - 1]));
    out << *name << ": " << counted(list.compared.size(), "record", "records") << " compared on "
        << compared_on << "; near: Jaro-Winkler similarity " << two_places(kNearSimilarity)
        << " or more in each item\n";
    for (size_t g = 0; g < groups.size(); ++g) print_group(out, groups[g], g + 1, list, place_of);
    out << *name << ": " << found << "\n";
  }
  if (!remove) return 0;

  auto tell_each = [&](const char* what) {
    for (size_t r = 0; r < extra.size(); ++r)
      out << *name << ": record " << extra[r] << what << " (exact group " << extra_group[r] << ")\n";
  };
  if (dry_run) {
    tell_each(" would be deleted");
    out << *name << ": " << counted(extra.size(), "record", "records")
        << " would be deleted; nothing deleted (--dry-run)\n";
    return 0;
  }
  // With nothing to delete no change is begun, and the summary below still tells of 0 records.
  if (!extra.empty()) {
    try {
      delete_records(context, *name, list.definition, extra);
    } catch (const RaisedError& error) {
      context.err << "rdtool duplicates: could not write the list " << *name << ": " << error.what()
                  << "; nothing deleted, the list is as it was\n";
      return 2;
    }
  }
  // Told only after the change is committed, so a removal that fails names no record as deleted.
  tell_each(" deleted");
  out << *name << ": " << counted(extra.size(), "record", "records") << " deleted"
      << (groups.size() > exact ? "; near groups are only listed" : "") << "\n";
  return 0;
}

}  // namespace rd
