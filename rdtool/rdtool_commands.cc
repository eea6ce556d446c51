/*
 * Turns the words of a command line into the run of one command, and builds the help texts. One
 * constant table, kCommands, drives both: a row holds a command's name, operands and their number,
 * options, texts and the function that runs it. run_rdtool has the words parsed, looks the command
 * up, answers a request for help, checks the number of operands and only then calls the row's
 * function, whose result it returns. Help and version go to context.out with status 0, a refused
 * command line to context.err with status 2.
 */
#include "rdtool/rdtool_commands.h"

#include <algorithm>

#include "rdtool/command_line.h"
#include "rdtool/duplicate_commands.h"
#include "rdtool/list_commands.h"
#include "rdtool/resize_command.h"
#include "rdtool/sheet_commands.h"
#include "rdtool/transfer_commands.h"

namespace rd {
namespace {

constexpr std::string_view kVersion = "rdtool (Roster Desk) 2.00";
constexpr size_t kCommandColumn = 19;  // where a command's summary starts in the usage

// clang-format off
const ToolCommand kCommands[] = {
    {"check", "LIST", 1, {},
     "tell every fault of the list's files in words; write nothing",
     "Checks the files of the list LIST against each other and prints each fault\n"
     "found in words, one line each: the library file's definition and directory,\n"
     "and every print format and report read as Roster Desk loads it (told as one\n"
     "\"which cannot be loaded\" when Roster Desk would offer to delete it instead);\n"
     "the data file's size, its header's counts against the records, the links of\n"
     "the records and the chain of released records; and each index file: its\n"
     "header and key length, every page's checksum, the order of its keys, and that\n"
     "every record in use is named exactly once by its key and every entry names a\n"
     "record in use. A last line says what was found and what mends it. Nothing is\n"
     "written.\n"
     "\n"
     "Exit status: 0 clean, 1 damaged, 2 the list could not be read.\n",
     run_check},
    {"rebuild", "LIST", 1, {},
     "write indexes, counts, chain anew; mend formats and reports",
     "Rebuilds the list LIST, as one change of the list. Each print format or report\n"
     "whose faults loading mends is written as it loads, and the directory entry of\n"
     "one that cannot be loaded is freed. Then, from the records in its data file: a\n"
     "data file cut short after its last record handed out is grown back as it was,\n"
     "a capacity below the records the file holds is set to them, its header's\n"
     "counts are set from the records in use, a chain of released records that is\n"
     "cut or loops is written anew through every released record, and every index\n"
     "file is written anew with the keys of the records in use, sorted. Where a\n"
     "record's link and the indexes disagree, the indexes and the chain of released\n"
     "records decide together, and the record is named with what decided it. No\n"
     "record in use is changed. The list is checked before and after; faults a\n"
     "rebuild cannot mend (a damaged definition, a data file cut short within its\n"
     "records) need a backup copy.\n"
     "Make sure no rdstart has the list selected while it is rebuilt.\n"
     "\n"
     "Exit status: 0 rebuilt and clean, 1 damage a rebuild cannot mend remains,\n"
     "2 the list could not be read or written.\n",
     run_rebuild},
    {"export", "LIST", 1, export_options(),
     "write the records in use as CSV, in primary-index order",
     "Writes the records in use of the list LIST as CSV (RFC 4180, UTF-8, CR LF line\n"
     "ends) on standard output, or into FILE. The first row names the columns: the\n"
     "items in their order, an item of blank name (one that continues the item above\n"
     "it) as that item's name, \"/\" and its place (\"Address/2\"), and last \"copies\",\n"
     "the labels a report prints for the record. Then comes one row per record in\n"
     "use, by its primary index (records of equal keys by record number) or by\n"
     "record number, its values without their trailing blanks. Nothing is written\n"
     "to the list. --delimiter ';' separates the values by semicolons, as spreadsheets\n"
     "of some locales read CSV; --bom begins the file with a UTF-8 byte order mark.\n"
     "\n"
     "Exit status: 0 written, 2 the list could not be read or the file written.\n",
     run_export},
    {"import", "LIST FILE", 2, import_options(),
     "add the rows of a CSV file as records, all or nothing",
     "Adds each row of the CSV file FILE (RFC 4180, UTF-8; a byte order mark and CR LF\n"
     "or LF line ends are taken) to the list LIST as a new record. The first row names\n"
     "the columns; each goes to the item of its name (as rdtool export names them,\n"
     "letter case aside), or as --map says, and a column \"copies\" gives the labels a\n"
     "report prints (0 to 9). Items no column names take the list's assumed values,\n"
     "as an addition in Update File does; an empty value is a blank item. Every\n"
     "index of the list takes the new records' keys; the records there stay.\n"
     "\n"
     "The whole file is checked before anything is written: a row that is not CSV or\n"
     "has too few or too many values, a column that goes to no item, a character the\n"
     "list cannot hold (code page 437), a value longer than its item, copies that are\n"
     "not 0 to 9, or more rows than the list has room for are told with their line\n"
     "and column, and then nothing is imported. A file that looks separated by\n"
     "semicolons or tabs is told so (--delimiter reads it). The import is one change\n"
     "of the list: cut short by a full disk or a killed process, it leaves the list\n"
     "as it was. --skip-duplicates leaves out the rows equal to a record of the list\n"
     "or to an earlier row (as rdtool duplicates finds exact groups) and says how\n"
     "many.\n"
     "\n"
     "Exit status: 0 imported (with --dry-run: the file would be), 1 the file was\n"
     "refused and nothing imported, 2 the list or the file could not be read, the\n"
     "list could not be written (it is then as it was), or the command line is\n"
     "wrong.\n",
     run_import},
    {"duplicates", "LIST", 1, duplicates_options(),
     "list the records likely one addressee; delete their copies",
     "Lists the groups of records of the list LIST that are likely the same\n"
     "addressee, each with its record numbers and values. Records are compared on the\n"
     "items --items names, or else on the items whose names suggest a name, a street,\n"
     "and a zip (or, when no item suggests a zip, a city). Their values are compared\n"
     "without regard to letter case, accents, punctuation and blanks, with the street\n"
     "words Street, Avenue, Apartment (and #), Road, Drive, Boulevard, Lane, Court,\n"
     "Place and Suite each taken as its short form (St, Ave, Apt, ...). An exact\n"
     "group's records are equal so; a near group's are alike: each item's values\n"
     "reach a Jaro-Winkler similarity of 0.90, which the output names. A record is\n"
     "compared only with records of the same zip (or city) whose first other item\n"
     "begins with the same three characters, so a near group never spans zips.\n"
     "\n"
     "With --remove, all but the first record of each exact group are deleted, each as\n"
     "Update File deletes a record (released, its keys out of every index), all as\n"
     "one change of the list: cut short by a full disk or a killed process, it\n"
     "leaves the list as it was. Near groups are only listed.\n"
     "\n"
     "Exit status: 0 listed (with --remove: deleted), 2 the list could not be read or\n"
     "written (it is then as it was), the file could not be written, or the command\n"
     "line is wrong.\n",
     run_duplicates},
    {"resize", "LIST ITEM=LENGTH...", 2, resize_options(),
     "change item lengths in place, as one change",
     "Changes the length of each ITEM of the list LIST to LENGTH characters, in\n"
     "place: ITEM is an item's number or its name as rdtool export names its column\n"
     "(\"Address/2\"), letter case aside. The library file takes the new lengths; the\n"
     "data file is written anew with the new record length, every record at its own\n"
     "number with its copies, each value cut or padded to its item's new length, its\n"
     "room for records kept; every index on an item whose length changed is written\n"
     "anew with keys of the new length. Print formats and reports are kept as they\n"
     "are: an item placed where it no longer fits its label is named, its place kept.\n"
     "\n"
     "A value of a record in use (or of the assumed values) longer than its item's\n"
     "new length is cut only with --truncate: without it each such value is told and\n"
     "nothing is changed. A length of 0 or past the item's limit (76 less the longest\n"
     "item name, 10 less for item 1), records longer than 512 bytes, a list that does\n"
     "not check clean and a drive without room for the new files and the journal are\n"
     "refused before anything is written. The resize is one change of the list: cut\n"
     "short by a full disk or a killed process, it leaves the list as it was.\n"
     "Make sure no rdstart has the list selected while it is resized.\n"
     "\n"
     "Exit status: 0 resized and clean (or nothing to change), 1 refused and nothing\n"
     "changed, 2 the list could not be read or written (it is then as it was), or\n"
     "the command line is wrong.\n",
     run_resize, true},
    {"sheets", "[WORDS...]", kAnyOperands, {},
     "list the sheets of labels whose names hold the words",
     "Lists the sheets of labels of the catalogue whose brand, part number or\n"
     "description holds every one of WORDS (letter case aside), or every sheet,\n"
     "one a line: brand and part, description, paper, labels across x down, and\n"
     "the size of a label. The catalogue is the XML files of the package\n"
     "glabels-data (/usr/share/libglabels-3.0/templates), or of the directory\n"
     "ROSTER_SHEETS_DIR names. A file or sheet of it that cannot be read is told\n"
     "on standard error and left out.\n"
     "\n"
     "Exit status: 0 listed, 1 no sheet holds the words, 2 no catalogue.\n",
     run_sheets},
    {"format", "LIST NAME", 2, format_options(),
     "store a print format laid out for a sheet of labels",
     "Stores the print format NAME of the list LIST, a new one or the one stored\n"
     "under that name, laid out for the sheet of labels --sheet names, as the PDF\n"
     "printer prints it (10 characters and 6 lines per inch): the labels across,\n"
     "the label's width in whole columns inside its inner margin and its length\n"
     "in whole lines, the lines between rows and the extra lines that make each\n"
     "sheet one page, and each label's starting column, the first on or right of\n"
     "its inner left edge. Items already placed stay where they fit; the others\n"
     "are taken off and told. Then it prints the ROSTER_PAPER and\n"
     "ROSTER_PRINTER_OFFSET that put the print on the sheet; ROSTER_SHEET=\"BRAND\n"
     "PART\" gives the PDF printer both from the catalogue instead. A sheet that\n"
     "the grid cannot serve (labels that are not rectangles, more than 5 across, a\n"
     "label narrower than the list's shortest item or shorter than one line, paper\n"
     "other than A4 and Letter) is refused with the reason, and nothing is written.\n"
     "The catalogue is that of rdtool sheets (ROSTER_SHEETS_DIR).\n"
     "\n"
     "Exit status: 0 stored, 1 the sheet or the format was refused, 2 no such\n"
     "sheet or no catalogue, the list could not be read or written, or the command\n"
     "line is wrong.\n",
     run_format},
};
// clang-format on

const ToolCommand* find_command(std::string_view name) {
  // Names are compared whole and with their letter case, so neither "Check" nor "dup" finds a
  // command. The pointer leads into the constant table and stays good after the call; of two rows
  // with one name the first would win.
  for (const ToolCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The lookup that parse_command_line is given. An unknown name gives an empty span and no error
// here, since run_rdtool looks the name up again and refuses it there.
std::span<const ToolOption> options_of(std::string_view name) {
  const ToolCommand* command = find_command(name);
  return command ? command->options : std::span<const ToolOption>();
}

// The option as the usage shows it: "-o FILE", "--truncate".
std::string option_form(const ToolOption& option) {
  // An option with both names shows only its short one here; options_help shows both. Without a
  // value word no trailing blank is added.
  return std::string(option.short_name.empty() ? option.name : option.short_name) +
         (option.value.empty() ? "" : " " + std::string(option.value));
}

// Builds the line word by word through `add`, first the options in brackets, then the operands. An
// option and its value count as one word, so "[-o FILE]" is never split between two lines.
std::string usage_line(const ToolCommand& command) {
  // Wrapped at 80 columns, a continued line indented past the command's name.
  std::string text = "Usage: rdtool " + std::string(command.name);
  // One blank longer than the text so far, which is the column of the first word after the name:
  // "Usage: rdtool resize" has 20 characters, so `indent` is 21 blanks.
  const std::string indent(text.size() + 1, ' ');
  size_t line_start = 0;
  auto add = [&](const std::string& word) {
    // The 1 is the blank before the word. On a line of 70 characters a word of 9 makes 80 and
    // stays, while one of 10 goes to the next line. A word too long for any line is not cut.
    if (text.size() - line_start + 1 + word.size() > 80) {
      // One blank fewer than `indent`, since the append below puts its own blank before the word.
      // For resize that is 20 blanks and 1, which brings the word under the first one of the line
      // above.
      text += "\n" + indent.substr(1);
      // The offset just after the new line break: the end of the text less the blanks just
      // written, one fewer than `indent` holds. For resize it lies 20 characters before the end.
      // The width test counts from here.
      line_start = text.size() - indent.size() + 1;
    }
    text += " " + word;
  };
  for (const ToolOption& option : command.options) add("[" + option_form(option) + "]");
  // The operands go in as a single word, so "LIST FILE" stays together on one line.
  add(std::string(command.operands));
  return text + "\n";
}

// The command's options, one a paragraph, for its help.
std::string options_help(const ToolCommand& command) {
  // A command without options gets no heading. For the others the line break that begins the text
  // leaves a blank line after the command's help, whose last line is already ended.
  if (command.options.empty()) return "";
  std::string text = "\nOptions:\n";
  for (const ToolOption& option : command.options) {
    // The four blanks take the place of a short name and its ", ", so that the long names line up:
    // "  -o, " is as wide as six blanks. This holds for short names of two characters.
    std::string head =
        "  " + std::string(option.short_name.empty() ? "    " : std::string(option.short_name) + ", ") +
        std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
    std::string_view help = option.help;
    // Cuts the help at its line breaks and indents each piece by 8 blanks, with the head before
    // the first piece only. Since the head is written inside the loop, an option with an empty
    // help text would not be listed at all.
    for (bool first = true; !help.empty(); first = false) {
      const size_t end = help.find('\n');
      text += (first ? head + "\n" : std::string()) + "        " + std::string(help.substr(0, end)) + "\n";
      // With no further line break, the piece was the last and the rest is dropped. Otherwise the
      // break goes with its piece, so a help text ending in one adds no empty line.
      help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
    }
  }
  return text;
}

// A command line rdtool does not take: what is wrong, and where the usage is told, on standard error.
int refuse(ToolContext& context, std::string_view who, const std::string& what, std::string_view help) {
  // `who` begins the message and `help` is the command to try: a wrong number of operands points
  // to the help of that command, an unknown command to the general one. Writing to err keeps the
  // message out of a command's own output.
  context.err << who << ": " << what << "\nTry '" << help << " --help' for more information.\n";
  return 2;
}

}  // namespace

std::span<const ToolCommand> tool_commands() { return kCommands; }

// Only the list of commands comes from the table. The text before and after it is fixed, so a new
// row brings its summary line by itself, while its exit statuses and its place in the introduction
// must be written here by hand.
std::string usage_text() {
  std::string text =
      "Usage: rdtool COMMAND [OPTION...] OPERAND...\n"
      "  or:  rdtool [COMMAND] --help\n"
      "  or:  rdtool --version\n"
      "Check the files of a Roster Desk list against each other, and rebuild its\n"
      "indexes and its chain of released records from its data file; bring its\n"
      "records out as CSV, and addresses in from CSV; change the lengths of its items;\n"
      "lay print formats out for sheets of labels.\n"
      "\n"
      "Commands:\n";
  for (const ToolCommand& command : kCommands) {
    std::string head = "  " + std::string(command.name) + " " + std::string(command.operands);
    // Pads to the summary's column but leaves at least one blank. "  check LIST" has 12 characters
    // and is padded to 19; "  resize LIST ITEM=LENGTH..." has 28 and becomes 29, so its summary
    // starts further right. Without the max, such a head would be cut to 19.
    head.resize(std::max(head.size() + 1, kCommandColumn), ' ');
    text += head + std::string(command.summary) + "\n";
  }
  text +=
      "\n"
      "LIST is a list's name as Roster Desk takes it: MEMBERS, or B:MEMBERS for a\n"
      "list on drive B. Drive C is the current directory; drives A to Z are the\n"
      "directories that ROSTER_DRIVE_A ... ROSTER_DRIVE_Z name, as for rdstart.\n"
      "The sheets of labels (sheets, format) are those of the catalogue of the\n"
      "package glabels-data, /usr/share/libglabels-3.0/templates, or of the\n"
      "directory ROSTER_SHEETS_DIR names.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help, or after a command its help, and exit\n"
      "      --version  show the version and exit\n"
      "  --             make every word after it an operand\n"
      "\n"
      "Exit status:\n"
      "  0  the list is clean (check), rebuilt and clean (rebuild), written\n"
      "     (export), its file imported (import), its groups listed or their\n"
      "     copies deleted (duplicates), its items resized (resize), sheets listed\n"
      "     (sheets), or the format stored (format)\n"
      "  1  the list is damaged (check), damage a rebuild cannot mend remains\n"
      "     (rebuild), the file was refused and nothing imported (import), the\n"
      "     resize refused and nothing changed (resize), no sheet holds the words\n"
      "     (sheets), or the sheet or format was refused (format)\n"
      "  2  the list could not be read or written, no such sheet or no catalogue of\n"
      "     sheets, or the command line is wrong\n"
      "\n"
      "The manual page rdtool(1) says more; the manual of error numbers (ERRORS.md)\n"
      "says which fatal errors rdtool mends.\n";
  return text;
}

// The parts are joined with nothing between them: usage_line ends its own line and options_help
// brings its own blank line. A help text in the table must therefore end in a line break.
std::string command_help(const ToolCommand& command) {
  return usage_line(command) + std::string(command.help) + options_help(command);
}

int run_rdtool(std::span<const std::string> words, ToolContext& context) {
  // The parser asks options_of for a command's options by its name, so the options it knows follow
  // the table and can differ from command to command.
  const CommandLine line = parse_command_line(words, options_of);
  switch (line.kind) {
    case CommandLine::Kind::kUsage:
      context.out << usage_text();
      return 0;
    case CommandLine::Kind::kVersion:
      context.out << kVersion << "\n";
      return 0;
    case CommandLine::Kind::kError:
      return refuse(context, "rdtool", line.error, "rdtool");
    case CommandLine::Kind::kCommand:
    case CommandLine::Kind::kCommandHelp:
      break;
  }
  const ToolCommand* command = find_command(line.command);
  // Stands before the help, so that asking for help on an unknown name is refused too, and before
  // any use of `command`, which is null then.
  if (!command) return refuse(context, "rdtool", "unknown command '" + line.command + "'", "rdtool");
  // Answered before the operands are counted: `rdtool import --help` has none of the two that
  // import needs.
  if (line.kind == CommandLine::Kind::kCommandHelp) {
    context.out << command_help(*command);
    return 0;
  }
  const int given = static_cast<int>(line.operands.size());
  // kAnyOperands (sheets) lets any number pass. more_operands (resize) makes the count a lower
  // bound, so a LIST with two ITEM=LENGTH is taken. Otherwise the number must match: `rdtool
  // import MEMBERS` gives 1 of 2 and is refused.
  if (command->operand_count != kAnyOperands &&
      (given < command->operand_count || (!command->more_operands && given != command->operand_count))) {
    const std::string who = "rdtool " + std::string(command->name);
    // Follows the same cases: "give LIST ITEM=LENGTH..., at least 2 operands" for resize, "give
    // LIST, one operand" for check, and "give LIST FILE, one of each" for import, where the
    // operand words themselves show how many.
    const std::string how_many = command->more_operands
                                     ? ", at least " + std::to_string(command->operand_count) + " operands"
                                 : command->operand_count == 1 ? ", one operand"
                                                               : ", one of each";
    return refuse(context, who, "give " + std::string(command->operands) + how_many, who);
  }
  // Only the number of operands is settled by now, not what they say. A run function can count on
  // at least operand_count of them, unless its row has kAnyOperands, and must check their content
  // itself.
  return command->run(context, line);
}

}  // namespace rd
