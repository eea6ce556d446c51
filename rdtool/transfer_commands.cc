#include "rdtool/transfer_commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "host/raised_error.h"
#include "host/shown_text.h"
#include "rdtool/list_commands.h"
#include "rdtool/list_export.h"
#include "rdtool/list_import.h"
#include "storage/data_file.h"
#include "storage/library_file.h"
#include "storage/list_change.h"

namespace rd {
namespace {

// clang-format off
constexpr ToolOption kExportOptions[] = {
    {"--output", "-o", "FILE", "write the CSV into FILE instead of standard output"},
    {"--order", "", "WAY", "index: by the primary index (the default); record: by\nrecord number"},
};
constexpr ToolOption kImportOptions[] = {
    {"--map", "", "MAP", "\"CSV column=ITEM,...\": the column goes to ITEM (or to\ncopies); \"CSV column=\" leaves it out"},
    {"--truncate", "", "", "cut a value longer than its item instead of refusing it"},
    {"--dry-run", "", "", "check the whole file, and import nothing"},
};
// clang-format on

// Of faults that come once per row, the first ones are told and the rest counted.
constexpr size_t kFaultsShown = 20;
constexpr int kProgressWidth = 40;

}  // namespace

std::optional<std::unique_ptr<FileLock>> take_list(ToolContext& context, const std::string& command,
                                                   const std::string& name) {
  std::unique_ptr<FileLock> lock;
  try {
    lock = context.files.lock(name);
    if (!lock) {
      in_use(context, command, name);
      return std::nullopt;
    }
    if (context.files.exists(list_journal_name(name))) {
      settle_list_journal(context.files, name);
      context.err << "rdtool " << command << ": " << name << ": a change cut short was undone ("
                  << list_journal_name(name) << ")\n";
    }
  } catch (const RaisedError&) {
    // The list's drive cannot be reached: reading the list says so.
  }
  return lock;
}

namespace {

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
  ~ProgressBar() {
    if (drawn_ >= 0) err_ << "\r" << std::string(kProgressWidth + 20, ' ') << "\r" << std::flush;
  }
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
  int drawn_ = -1;
};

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
  const std::optional<std::unique_ptr<FileLock>> lock = take_list(context, "export", *name);
  if (!lock) return 2;
  std::string csv;
  int rows = 0;
  try {
    csv = export_list(context.files, *name, order, &rows);
  } catch (const RaisedError& error) {
    context.err << "rdtool export: cannot read the list " << *name << ": " << error.what() << "\n";
    return 2;
  }
  if (!line.has("--output")) {
    context.out << csv << std::flush;
    return 0;
  }
  const std::string file = line.value_of("--output");
  std::ofstream output(file, std::ios::binary | std::ios::trunc);
  if (output) output.write(csv.data(), static_cast<std::streamsize>(csv.size()));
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
  try {
    definition = open_library_file(context.files, *name).ReadFileDefinition();
    DataFile data = OpenDataFile(context.files, *name, RecordLayout::of(definition));
    assumed = data.ReadRecord(kAssumedValuesRecord);
    room = data.header().capacity - data.header().used_count - 2;
  } catch (const RaisedError& error) {
    context.err << "rdtool import: cannot read the list " << *name << ": " << error.what() << "\n";
    return 2;
  }

  std::string csv;
  try {
    std::error_code ignored;
    const std::unique_ptr<ByteFile> input =
        context.files.open_host_file(std::filesystem::absolute(file, ignored));
    if (!input) {
      context.err << "rdtool import: cannot read " << file << ": there is no such file\n";
      return 2;
    }
    csv.resize(input->size());
    csv.resize(input->read_at(0, std::span(reinterpret_cast<uint8_t*>(csv.data()), csv.size())));
  } catch (const RaisedError& error) {
    context.err << "rdtool import: cannot read " << file << ": " << error.what() << "\n";
    return 2;
  }

  const ImportPlan plan = plan_import(definition, assumed, room, csv, settings);
  if (!plan.map_error.empty()) {
    context.err << "rdtool import: " << plan.map_error << "\n";
    return 2;
  }
  if (!plan.faults.empty()) {
    for (size_t i = 0; i < plan.faults.size() && i < kFaultsShown; ++i)
      context.out << file << ": " << where(plan.faults[i], plan) << ": " << plan.faults[i].text << "\n";
    if (plan.faults.size() > kFaultsShown)
      context.out << file << ": and " << plan.faults.size() - kFaultsShown << " faults more\n";
    context.out << *name << ": nothing imported: " << file << " has " << plan.faults.size()
                << (plan.faults.size() == 1 ? " fault" : " faults") << "\n";
    return 1;
  }
  const size_t count = plan.records.size();
  const std::string records = std::to_string(count) + (count == 1 ? " record" : " records");
  if (line.has("--dry-run")) {
    context.out << *name << ": " << file << " checked: its " << records
                << " would be imported; nothing imported (--dry-run)\n";
    return 0;
  }
  try {
    ProgressBar bar(context.err);
    ImportProgress progress;
    if (context.err_is_terminal) progress = [&bar](int64_t done, int64_t total) { bar.show(done, total); };
    add_records(context.files, context.keyed_access, *name, definition, plan.records, progress);
  } catch (const RaisedError& error) {
    context.err << "rdtool import: could not write the list " << *name << ": " << error.what()
                << "; nothing imported, the list is as it was\n";
    return 2;
  }
  context.out << *name << ": " << records << " imported from " << file << "\n";
  return 0;
}

}  // namespace rd
