#include "rdtool/list_commands.h"

#include <cctype>
#include <set>

#include "host/change_journal.h"
#include "host/raised_error.h"
#include "repair/list_check.h"
#include "repair/list_rebuild.h"
#include "storage/list_change.h"

namespace rd {
namespace {

constexpr size_t kMaxNameLength = 8;

std::string plural(int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void print_faults(std::ostream& out, const ListCheck& check, const std::string& indent) {
  for (const Fault& fault : check.faults) out << indent << fault.file << ": " << fault.text << "\n";
}

// What a clean list holds, after "NAME: clean".
std::string what_it_holds(const ListCheck& check) {
  return plural(check.records_in_use, "record", "records") + " in use of " +
         std::to_string(check.capacity - 2) + ", " + plural(check.index_count, "index", "indexes");
}

// The files with faults that only a backup copy mends.
std::string files_needing_backup(const ListCheck& check) {
  std::set<std::string> files;
  for (const Fault& fault : check.faults)
    if (fault.mend == Mend::kBackup) files.insert(fault.file);
  std::string joined;
  for (const std::string& file : files) joined += (joined.empty() ? "" : ", ") + file;
  return joined;
}

}  // namespace

std::optional<std::string> list_name_of(const std::string& operand, std::string* error) {
  std::string name;
  size_t start = 0;
  if (operand.size() >= 2 && operand[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(operand[0]))) {
      *error = "'" + operand + "' is not a list name: a drive is a letter, as in B:MEMBERS";
      return std::nullopt;
    }
    name = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(operand[0])))) + ":";
    start = 2;
  }
  const std::string base = operand.substr(start);
  if (base.find('.') != std::string::npos) {
    *error = "'" + operand + "' is not a list name: give it without an extension (MEMBERS, not MEMBERS.DAT)";
    return std::nullopt;
  }
  bool refused = base.empty() || base.size() > kMaxNameLength;
  for (char c : base) {
    const auto u = static_cast<unsigned char>(c);
    refused = refused || u < 0x20 || u == 0x7F || c == ' ' || c == '/' || c == '\\' || c == ':';
  }
  if (refused) {
    *error =
        "'" + operand +
        "' is not a list name: one to eight letters and digits, after a drive letter and a colon when the "
        "list is on another drive (B:MEMBERS)";
    return std::nullopt;
  }
  for (char c : base) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::optional<std::string> list_operand(ToolContext& context, const std::string& command,
                                        const std::string& operand) {
  std::string error;
  std::optional<std::string> name = list_name_of(operand, &error);
  if (!name) context.err << "rdtool " << command << ": " << error << "\n";
  return name;
}

int in_use(ToolContext& context, const std::string& command, const std::string& name) {
  // Another rdtool (an import that runs long) is named as it is; else Roster Desk has the list.
  const std::string holder = context.files.lock_holder(name);
  if (holder.starts_with("rdtool")) {
    context.err << "rdtool " << command << ": the list " << name << " is in use by " << holder
                << "; try again once it has ended\n";
  } else {
    context.err << "rdtool " << command << ": the list " << name
                << " is in use by another user; try again once Roster Desk has left it\n";
  }
  return 2;
}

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

int run_check(ToolContext& context, const CommandLine& line) {
  const std::optional<std::string> name = list_operand(context, "check", line.operands[0]);
  if (!name) return 2;
  // A list that another process has current may be changing under the check: it is not read.
  std::unique_ptr<FileLock> lock;
  bool cut_short = false;
  const std::string journal = journal_name_of(*name + ".QSB");
  try {
    lock = context.files.lock(*name);
    if (!lock) return in_use(context, "check", *name);
    // A change cut short is undone at the next open of the list; until then its files are half changed.
    cut_short = context.files.exists(journal);
  } catch (const RaisedError&) {
    // The list's drive cannot be reached: the check below says so as it fails to read the list.
  }
  if (cut_short && journal_effect(context.files, journal) == JournalEffect::kFinishRemoval) {
    // The deletion is past its point of no return: the list is gone, whatever of its files is left.
    context.err << "rdtool check: cannot read the list " << *name << ": " << journal
                << ": the list was being deleted; the next open of a file of the name finishes it\n";
    return static_cast<int>(CheckOutcome::kUnreadable);
  }
  if (cut_short) {
    context.out << journal << ": a change was cut short; Roster Desk or rdtool rebuild " << *name
                << " undoes it when it next opens the list, and the list can then be checked.\n";
    context.out << *name << ": damaged: 1 fault found. rdtool rebuild " << *name << " mends it.\n";
    return static_cast<int>(CheckOutcome::kDamaged);
  }
  const ListCheck check = check_list(context.files, *name);
  std::ostream& out = context.out;
  print_faults(out, check, "");
  switch (check.outcome) {
    case CheckOutcome::kClean:
      out << *name << ": clean: " << what_it_holds(check) << "\n";
      break;
    case CheckOutcome::kDamaged:
      out << *name << ": damaged: " << plural(check.fault_count, "fault", "faults") << " found. ";
      if (check.rebuild_mends_all()) {
        out << "rdtool rebuild " << *name << " mends " << (check.fault_count == 1 ? "it" : "them") << ".\n";
      } else {
        out << "Put back a backup copy of all the list's files (for " << files_needing_backup(check)
            << "); rdtool rebuild " << *name
            << " mends only the indexes, the data file's counts and chain, and the print formats and "
               "reports.\n";
      }
      break;
    case CheckOutcome::kUnreadable:
      context.err << "rdtool check: cannot read the list " << *name << ": " << check.unreadable << "\n";
      break;
  }
  return static_cast<int>(check.outcome);
}

int run_rebuild(ToolContext& context, const CommandLine& line) {
  const std::optional<std::string> name = list_operand(context, "rebuild", line.operands[0]);
  if (!name) return 2;
  // A list that another process has current is refused, and nothing of it is written.
  std::unique_ptr<FileLock> lock;
  const std::string journal = journal_name_of(*name + ".QSB");
  try {
    lock = context.files.lock(*name);
    if (!lock) return in_use(context, "rebuild", *name);
    // A change cut short is undone first, as every open of the list through the journal does; a
    // deletion cut short is finished instead, and then there is no list left to rebuild. rdtool's own
    // file system is journaled and rolls back itself; over a plain one, one laid over it does.
    const bool deleting = journal_effect(context.files, journal) == JournalEffect::kFinishRemoval;
    if (context.files.roll_back(journal) || JournaledFileSystem(context.files).roll_back(journal)) {
      if (deleting) {
        context.err << "rdtool rebuild: cannot read the list " << *name
                    << ": its deletion had been cut short (" << journal << ") and is now finished\n";
        return static_cast<int>(RebuildOutcome::kFailed);
      }
      context.out << *name << ": a change cut short was undone (" << journal << ")\n";
    }
  } catch (const RaisedError&) {
    // The list's drive cannot be reached, or the journal cannot be rolled back: the rebuild below reads
    // the list as it is and says what it cannot read; with a journal left it writes nothing it cannot
    // read back.
  }
  const ListRebuild rebuild = rebuild_list(context.files, context.keyed_access, *name);
  std::ostream& out = context.out;
  if (!rebuild.before.faults.empty()) {
    out << *name << ": " << plural(rebuild.before.fault_count, "fault", "faults") << " found:\n";
    print_faults(out, rebuild.before, "  ");
  }
  if (!rebuild.mends.empty()) {
    out << *name << ": written:\n";
    for (const std::string& mend : rebuild.mends) out << "  " << mend << "\n";
  }
  switch (rebuild.outcome) {
    case RebuildOutcome::kRebuilt:
      out << *name << ": rebuilt; it checks clean: " << what_it_holds(rebuild.after) << "\n";
      break;
    case RebuildOutcome::kStillDamaged:
      if (!rebuild.before.records_readable) {
        out << *name
            << ": not rebuilt: its definition or its data file cannot be read as records. Put back a "
            << "backup copy of all the list's files.\n";
      } else {
        out << *name << ": rebuilt, but "
            << plural(rebuild.after.fault_count, "fault remains", "faults remain")
            << " that a rebuild cannot mend:\n";
        print_faults(out, rebuild.after, "  ");
        out << "Put back a backup copy of all the list's files (for " << files_needing_backup(rebuild.after)
            << ").\n";
      }
      break;
    case RebuildOutcome::kFailed:
      context.err << "rdtool rebuild: "
                  << (rebuild.before.outcome == CheckOutcome::kUnreadable ? "cannot read"
                                                                          : "could not finish")
                  << " the list " << *name << ": " << rebuild.failure << "\n";
      break;
  }
  return static_cast<int>(rebuild.outcome);
}

}  // namespace rd
