#include "rdtool/transfer_commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "host/change_journal.h"
#include "host/raised_error.h"
#include "host/shown_text.h"
#include "rdtool/duplicate_commands.h"
#include "rdtool/list_columns.h"
#include "rdtool/list_commands.h"
#include "rdtool/list_export.h"
#include "rdtool/list_import.h"
#include "storage/data_file.h"
#include "storage/journal_room.h"
#include "storage/library_file.h"
#include "storage/list_change.h"
#include "storage/list_names.h"

namespace rd {
namespace {

// clang-format off
constexpr ToolOption kExportOptions[] = {
    {"--output", "-o", "FILE", "write the CSV into FILE instead of standard output"},
    {"--order", "", "WAY", "index: by the primary index (the default); record: by\nrecord number"},
    {"--delimiter", "", "C", "separate the values by C instead of a comma (';', or\ntab)"},
    {"--bom", "", "", "begin with a byte order mark, for spreadsheets that need\none to read UTF-8"},
};
constexpr ToolOption kImportOptions[] = {
    {"--map", "", "MAP", "\"CSV column=ITEM,...\": the column goes to ITEM (or to\ncopies); \"CSV column=\" leaves it out"},
    {"--truncate", "", "", "cut a value longer than its item instead of refusing it"},
    {"--delimiter", "", "C", "the values are separated by C instead of a comma (';', or\ntab)"},
    {"--skip-duplicates", "", "", "leave out the rows equal to a record of the list or to an\nearlier row, as rdtool duplicates finds exact groups"},
    {"--dry-run", "", "", "check the whole file, and import nothing"},
};
// clang-format on

// Of faults that come once per row, the first ones are told and the rest counted.
constexpr size_t kFaultsShown = 20;
// Cells between the bar's brackets, each worth 2.5 percent.
constexpr int kProgressWidth = 40;

std::string where(const ImportFault& fault, const ImportPlan& plan) {
  std::string place = "line " + std::to_string(fault.line);
  if (fault.column > 0) {
    place += ", column " + std::to_string(fault.column);
    if (static_cast<size_t>(fault.column) <= plan.columns.size() && fault.line > 1)
      place += " (" + shown_text(plan.columns[fault.column - 1]) + ")";
  }
  return place;
}

// Draws the import's progress on a terminal, a new line of it only when the percentage moves.
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err) : err_(err) {}
  // Blanks 60 cells, enough for the longest bar: 11 for "importing [", 40 for the cells, 2 for "]
  // " and 4 for "100%". Nothing is written if no bar was drawn.
  ~ProgressBar() {
    if (drawn_ >= 0) err_ << "\r" << std::string(kProgressWidth + 20, ' ') << "\r" << std::flush;
  }
  // Both divisions round down: 1 of 3 is 33 percent and fills 13 of the 40 cells. A total of 0
  // counts as finished, which also avoids dividing by it.
  void show(int64_t done, int64_t total) {
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (percent == drawn_) return;
    drawn_ = percent;
    const int filled = percent * kProgressWidth / 100;
    err_ << "\rimporting [" << std::string(filled, '#') << std::string(kProgressWidth - filled, ' ') << "] "
         << percent << "%" << std::flush;
  }

 private:
  std::ostream& err_;
  // The percentage on the screen; -1 differs from any real one, so even a first call at 0 percent
  // draws.
  int drawn_ = -1;
};

// The --delimiter of `command`: one character other than a quote or a line end, or the word tab; a
// comma when the option is not given. None, with the fault told, for anything else.
std::optional<char> delimiter_of(ToolContext& context, const char* command, const CommandLine& line) {
  if (!line.has("--delimiter")) return ',';
  const std::string value = line.value_of("--delimiter");
  if (value == "tab" || value == "\t") return '\t';
  if (value.size() == 1 && value[0] != '"' && value[0] != '\r' && value[0] != '\n') return value[0];
  context.err << "rdtool " << command << ": --delimiter takes one character (or tab), not '"
              << shown_text(value) << "'\n";
  return std::nullopt;
}

std::string delimiter_words(char delimiter) {
  if (delimiter == '\t') return "tabs";
  if (delimiter == ';') return "semicolons";
  return std::string("'") + delimiter + "'";
}

}  // namespace

std::span<const ToolOption> export_options() { return kExportOptions; }
std::span<const ToolOption> import_options() { return kImportOptions; }

int run_export(ToolContext& context, const CommandLine& line) {
  const std::optional<std::string> name = list_operand(context, "export", line.operands[0]);
  if (!name) return 2;
  const std::string order_word = line.has("--order") ? line.value_of("--order") : "index";
  if (order_word != "index" && order_word != "record") {
    context.err << "rdtool export: --order takes index or record, not '" << order_word << "'\n";
    return 2;
  }
  const ExportOrder order = order_word == "record" ? ExportOrder::kRecord : ExportOrder::kPrimaryIndex;
  const std::optional<char> delimiter = delimiter_of(context, "export", line);
  if (!delimiter) return 2;
  const ExportSettings settings{order, *delimiter, line.has("--bom")};
  const std::optional<std::unique_ptr<FileLock>> lock = take_list(context, "export", *name);
  if (!lock) return 2;
  if (!line.has("--output")) {
    try {
      export_list(context.files, *name, settings, [&](std::string_view piece) {
        context.out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      });
    } catch (const RaisedError& error) {
      context.err << "rdtool export: cannot read the list " << *name << ": " << error.what() << "\n";
      return 2;
    }
    context.out << std::flush;
    return 0;
  }
  const std::string file = line.value_of("--output");
  // The file is made when the first piece is ready: a list that cannot be read (most damage is found
  // while the order of the records is worked out) leaves a file already there as it was.
  std::ofstream output;
  bool made = false;
  auto make = [&] {
    if (made) return;
    output.open(file, std::ios::binary | std::ios::trunc);
    made = true;
  };
  int rows = 0;
  try {
    rows = export_list(context.files, *name, settings, [&](std::string_view piece) {
      make();
      if (output) output.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
  } catch (const RaisedError& error) {
    if (made) {
      // No part of a list is left behind as though it were the whole.
      output.close();
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
    context.err << "rdtool export: cannot read the list " << *name << ": " << error.what() << "\n";
    return 2;
  }
  make();
  if (output) output.close();
  if (!output) {
    context.err << "rdtool export: cannot write " << file << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  context.out << *name << ": " << rows << (rows == 1 ? " record" : " records") << " written to " << file
              << "\n";
  return 0;
}

int run_import(ToolContext& context, const CommandLine& line) {
  const std::optional<std::string> name = list_operand(context, "import", line.operands[0]);
  if (!name) return 2;
  const std::string file = line.operands[1];
  ImportSettings settings;
  settings.truncate = line.has("--truncate");
  const std::optional<char> delimiter = delimiter_of(context, "import", line);
  if (!delimiter) return 2;
  settings.delimiter = *delimiter;
  for (const auto& [option, value] : line.options) {
    if (option != "--map") continue;
    std::string error;
    const auto map = parse_column_map(value, &error);
    if (!map) {
      context.err << "rdtool import: " << error << "\n";
      return 2;
    }
    settings.map.insert(settings.map.end(), map->begin(), map->end());
  }
  const std::optional<std::unique_ptr<FileLock>> lock = take_list(context, "import", *name);
  if (!lock) return 2;

  FileDefinition definition;
  DataRecord assumed;
  int room = 0;
  std::vector<CompareKeys> in_list;  // with --skip-duplicates: the records of the list, as compared
  try {
    definition = open_library_file(context.files, *name).ReadFileDefinition();
    DataFile data = OpenDataFile(context.files, *name, RecordLayout::of(definition));
    assumed = data.ReadRecord(kAssumedValuesRecord);
    room = data.header().capacity - data.header().used_count - 2;
    if (line.has("--skip-duplicates")) {
      const ComparedItems items = suggested_items(item_columns(definition));
      if (items.items.empty()) {
        context.err << "rdtool import: " << *name
                    << ": no item's name suggests a name, street, zip or city, so --skip-duplicates has "
                       "nothing to compare\n";
        return 2;
      }
      settings.compared_items = items.items;
      settings.block_item = items.block_item;
      in_list.reserve(data.header().used_count);
      for (int record = kFirstDataRecord; record <= data.header().high_record; ++record) {
        const DataRecord& read = data.ReadRecord(record);
        if (!read.in_use()) continue;
        std::vector<std::string> values;
        for (const int item : items.items) values.push_back(read.values[item]);
        in_list.push_back(compare_keys(values));
      }
    }
  } catch (const RaisedError& error) {
    context.err << "rdtool import: cannot read the list " << *name << ": " << error.what() << "\n";
    return 2;
  }

  std::unique_ptr<ByteFile> input;
  try {
    std::error_code ignored;
    input = context.files.open_host_file(std::filesystem::absolute(file, ignored));
    if (!input) {
      context.err << "rdtool import: cannot read " << file << ": there is no such file\n";
      return 2;
    }
  } catch (const RaisedError& error) {
    context.err << "rdtool import: cannot read " << file << ": " << error.what() << "\n";
    return 2;
  }
  // The file is read twice, a chunk at a time: checked whole, then its records written.
  auto source = [&input] {
    return CsvSource([&input, offset = uint64_t{0}](std::span<char> out) mutable {
      const size_t got =
          input->read_at(offset, std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()));
      offset += got;
      return got;
    });
  };

  ImportPlan plan;
  try {
    plan = check_import(definition, assumed, room, source(), settings, in_list, kFaultsShown);
  } catch (const RaisedError& error) {
    context.err << "rdtool import: cannot read " << file << ": " << error.what() << "\n";
    return 2;
  }
  in_list = {};
  if (!plan.map_error.empty()) {
    context.err << "rdtool import: " << plan.map_error << "\n";
    return 2;
  }
  if (plan.fault_count > 0) {
    for (const ImportFault& fault : plan.faults)
      context.out << file << ": " << where(fault, plan) << ": " << fault.text << "\n";
    if (plan.fault_count > plan.faults.size())
      context.out << file << ": and " << plan.fault_count - plan.faults.size() << " faults more\n";
    if (plan.looks_delimited_by != 0) {
      context.out << file << ": its header row looks separated by "
                  << delimiter_words(plan.looks_delimited_by) << ", not commas: --delimiter "
                  << (plan.looks_delimited_by == '\t' ? "tab" : "';'") << " reads it so\n";
    }
    context.out << *name << ": nothing imported: " << file << " has " << plan.fault_count
                << (plan.fault_count == 1 ? " fault" : " faults") << "\n";
    return 1;
  }
  const size_t count = plan.record_count;
  std::string records = std::to_string(count) + (count == 1 ? " record" : " records");
  const size_t duplicates = plan.duplicate_rows.size();
  const std::string skipped =
      line.has("--skip-duplicates")
          ? std::to_string(duplicates) + (duplicates == 1 ? " row" : " rows") + " left out as duplicates"
          : std::string();
  if (line.has("--dry-run")) {
    context.out << *name << ": " << file << " checked: its " << records << " would be imported"
                << (skipped.empty()
                        ? ""
                        : ", " + std::to_string(duplicates) + (duplicates == 1 ? " row" : " rows") +
                              " would be left out as duplicates")
                << "; nothing imported (--dry-run)\n";
    return 0;
  }
  // The import is one change: its journal may grow past the room the list keeps for one record's
  // change, so the drive must hold the rest before anything is changed.
  try {
    HostDiskServices host_disk(context.files.drives());
    DiskServices& disk = context.disk ? *context.disk : host_disk;
    const uint64_t data_bytes =
        context.files.open_bytes(list_file_name(*name, kDataFileKind), OpenMode::kRead)->size();
    const JournalRoom journal = journal_room(
        context.files, disk, *name,
        records_journal_bound(RecordLayout::of(definition).record_length, static_cast<int64_t>(count),
                              data_bytes, index_file_sizes(context.files, *name)));
    if (journal.missing() > 0) {
      context.err << "rdtool import: not enough room on the drive of " << *name
                  << " for the journal of the import: " << journal.missing() << " bytes more are needed ("
                  << journal.needed << " at most, " << journal.held << " held by the list's journal, "
                  << journal.free << " free); nothing imported, the list is as it was\n";
      return 2;
    }
  } catch (const RaisedError& error) {
    context.err << "rdtool import: cannot learn the room on the drive of " << *name << ": " << error.what()
                << "; nothing imported, the list is as it was\n";
    return 2;
  }
  try {
    ProgressBar bar(context.err);
    ImportProgress progress;
    if (context.err_is_terminal) progress = [&bar](int64_t done, int64_t total) { bar.show(done, total); };
    ImportedRows rows(definition, assumed, source(), settings, plan);
    add_records(
        context.files, context.keyed_access, *name, definition, count,
        [&rows](ImportedRecord& record) { return rows.next(record); }, progress);
  } catch (const RaisedError& error) {
    context.err << "rdtool import: could not write the list " << *name << ": " << error.what()
                << "; nothing imported, the list is as it was\n";
    return 2;
  }
  context.out << *name << ": " << records << " imported from " << file
              << (skipped.empty() ? "" : ", " + skipped) << "\n";
  return 0;
}

}  // namespace rd
