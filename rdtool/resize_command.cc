/*
 * Turns the operands ITEM=LENGTH into item numbers and lengths, hands them to resize_list and
 * words its result as output lines and an exit status. The list is locked before its definition is
 * read, because the operands are judged against that definition and the resize must meet the same
 * one. resize_list does the changing; the code here only reads the definition and reports. Faults
 * of the command line, of reading or of writing go to err with status 2, while a refusal is an
 * answer about the list and goes to out with status 1.
 */
#include "rdtool/resize_command.h"

#include "host/disk_services.h"
#include "host/raised_error.h"
#include "rdtool/list_columns.h"
#include "rdtool/list_commands.h"
#include "rdtool/list_text.h"
#include "storage/data_file.h"
#include "storage/library_file.h"

namespace rd {
namespace {

// clang-format off
constexpr ToolOption kResizeOptions[] = {
    {"--truncate", "", "", "cut the values longer than their item's new length\ninstead of refusing the resize"},
};
// clang-format on

std::string plural(int64_t count, const std::string& one, const std::string& many) {
  // Only a count of exactly 1 takes the singular, so 0 reads "0 records".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string quoted(const std::string& list_text) { return "\"" + list_text_to_utf8(list_text) + "\""; }

std::string record_of(int record) {
  return record == kAssumedValuesRecord ? std::string("the assumed values")
                                        : "record " + std::to_string(record);
}

}  // namespace

std::span<const ToolOption> resize_options() { return kResizeOptions; }

// Lengths come back in operand order, and an item given twice stays in the result twice. The first
// operand that fails ends the parse, so `error` tells of that one alone.
std::optional<std::vector<ItemLength>> parse_item_lengths(std::span<const std::string> operands,
                                                          const FileDefinition& definition,
                                                          std::string* error) {
  const std::vector<std::string> columns = item_columns(definition);
  std::vector<ItemLength> lengths;
  for (const std::string& operand : operands) {
    // The last '=' divides the operand, so an item whose name holds one can still be given:
    // "A=B=12" is item "A=B", length 12.
    const size_t equals = operand.rfind('=');
    const std::string item_word = equals == std::string::npos ? operand : operand.substr(0, equals);
    const std::string length_word = equals == std::string::npos ? "" : operand.substr(equals + 1);
    // Three digits at most keep std::stoi below within its range; a sign, a blank or "1000" is
    // refused here.
    const bool digits = !length_word.empty() && length_word.size() <= 3 &&
                        length_word.find_first_not_of("0123456789") == std::string::npos;
    if (item_word.empty() || !digits) {
      *error =
          "'" + operand + "' is not ITEM=LENGTH: an item's number or name, '=' and a number of characters";
      return std::nullopt;
    }
    int item = 0;
    // One or two digits are an item number, even if an item has such a name. Longer digit strings
    // are looked up as names.
    if (item_word.find_first_not_of("0123456789") == std::string::npos && item_word.size() <= 2) {
      item = std::stoi(item_word);
    } else {
      ListTextFault fault;
      const std::optional<std::string> name = utf8_to_list_text(item_word, &fault);
      // The first match ends the loop, and item numbers count from 1. A word that cannot be
      // converted to list text leaves `item` at 0 and so gets the same error as an unknown name.
      for (size_t i = 0; name && i < columns.size() && item == 0; ++i)
        if (capital_letters(*name) == capital_letters(columns[i])) item = static_cast<int>(i) + 1;
      if (item == 0) {
        std::string names;
        for (const std::string& column : columns)
          names += (names.empty() ? "" : ", ") + list_text_to_utf8(column);
        *error = "the list has no item '" + item_word + "': its items are " + names;
        return std::nullopt;
      }
    }
    lengths.push_back({item, std::stoi(length_word)});
  }
  return lengths;
}

int run_resize(ToolContext& context, const CommandLine& line) {
  const std::optional<std::string> name = list_operand(context, "resize", line.operands[0]);
  if (!name) return 2;
  // Held in a local until the function returns, so the lock covers the read, the resize and the
  // report.
  const std::optional<std::unique_ptr<FileLock>> lock = take_list(context, "resize", *name);
  if (!lock) return 2;
  FileDefinition definition;
  try {
    definition = open_library_file(context.files, *name).ReadFileDefinition();
  } catch (const RaisedError& error) {
    context.err << "rdtool resize: cannot read the list " << *name << ": " << error.what() << "\n";
    return 2;
  }
  std::string error;
  const std::span<const std::string> operands(line.operands);
  // Operand 0 is the list's name, so the lengths start at operand 1.
  const std::optional<std::vector<ItemLength>> lengths =
      parse_item_lengths(operands.subspan(1), definition, &error);
  if (!lengths) {
    context.err << "rdtool resize: " << *name << ": " << error << "\n";
    return 2;
  }
  const bool truncate = line.has("--truncate");
  HostDiskServices host_disk(context.files.drives());
  DiskServices& disk = context.disk ? *context.disk : host_disk;
  const ListResize result = resize_list(context.files, context.keyed_access, disk, *name, *lengths, truncate);
  const std::vector<std::string> columns = item_columns(definition);
  auto item_name = [&](int item) { return list_text_to_utf8(columns[item - 1]); };
  std::ostream& out = context.out;

  if (result.outcome == ResizeOutcome::kFailed) {
    // The assurance that the list is as it was is given only when the result says nothing changed.
    context.err << "rdtool resize: could not resize the list " << *name << ": " << result.failure
                << (result.changed ? "" : "; nothing resized, the list is as it was") << "\n";
    return 2;
  }
  const bool cut = result.outcome == ResizeOutcome::kResized;
  // Every value cut or to be cut is told, so that the user can find each record.
  for (const CutValue& value : result.cuts) {
    out << *name << ": " << record_of(value.record) << ", " << item_name(value.item) << ": "
        << quoted(value.value) << (cut ? " cut to " : " would be cut to ")
        << quoted(value.value.substr(0, value.length)) << "\n";
  }
  if (result.outcome == ResizeOutcome::kRefused) {
    out << *name << ": nothing resized: ";
    // The hint at --truncate is given only where the option was missing and cuts were found;
    // otherwise the refusal's own reason is printed.
    if (!result.cuts.empty() && !truncate) {
      out << plural(static_cast<int64_t>(result.cuts.size()), "value", "values")
          << " would be cut; --truncate cuts them\n";
    } else {
      out << result.refusal << "\n";
    }
    return 1;
  }
  // Misfits are told as notices and leave the exit status alone.
  for (const FormatMisfit& misfit : result.misfits) {
    out << *name << ": print format " << misfit.format << ": " << item_name(misfit.item) << " on line "
        << misfit.line << " from column " << misfit.column << " now ends at column " << misfit.ends_at;
    if (misfit.ends_at > misfit.label_width) out << ", past the label's width of " << misfit.label_width;
    if (misfit.runs_into > 0) out << ", into " << item_name(misfit.runs_into);
    out << "; the format is kept as it is, the item in its place (Define Print Formats moves it or widens "
           "the label)\n";
  }
  if (!result.changed) {
    out << *name << ": nothing to resize: every item given has that length already\n";
    return 0;
  }
  std::string changes;
  // Goes by item number, not operand order: "City=20 2=4" is told as "First name 10 to 4, City 12
  // to 20". Records of 40 bytes then become 40 - 6 + 8 = 42.
  for (int i = 1; i <= result.before.item_count(); ++i) {
    if (result.before.item_lengths[i] == result.after.item_lengths[i]) continue;
    changes += (changes.empty() ? "" : ", ") + item_name(i) + " " +
               std::to_string(result.before.item_lengths[i]) + " to " +
               std::to_string(result.after.item_lengths[i]);
  }
  // The room shown is the capacity less 2: a capacity of 12 is told as 10 records.
  out << *name << ": resized: " << changes << "; records of " << result.before.record_length()
      << " bytes now " << result.after.record_length() << ", room for "
      << plural(result.check.capacity - 2, "record", "records") << " kept; "
      << plural(static_cast<int64_t>(result.indexes_rebuilt.size()), "index", "indexes") << " written anew";
  if (!result.cuts.empty())
    out << "; " << plural(static_cast<int64_t>(result.cuts.size()), "value", "values") << " cut";
  out << "\n";
  out << *name << ": clean: " << plural(result.check.records_in_use, "record", "records") << " in use of "
      << result.check.capacity - 2 << ", " << plural(result.check.index_count, "index", "indexes") << "\n";
  return 0;
}

}  // namespace rd
