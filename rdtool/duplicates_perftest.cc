// Times rdtool duplicates on a full list: 32,765 records in use of items Last name 25, First name 15,
// City 20 and Street 30, compared on the items their names suggest (the two names, the street, and the
// city, which blocks the comparisons). The values come from small pools, as an address list's do: 400
// last names, 60 first names, streets of 100 names and house numbers 1 to 99, and every tenth record a
// copy of an earlier one written another way (in capitals, "Street" for "St"); the names begin with
// a consonant, a vowel and a consonant, as variously as an address list's. One run spreads the
// records over 30 cities, the other puts them all in one city, so that only the first letters of the
// last name block them. Timed from the list's files to the groups written as CSV, as the command makes
// them; each run works in a fresh temporary directory of its own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "rdtool/rdtool_commands.h"
#include "storage/data_file.h"
#include "testing/full_list.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr const char* kFull = "FULL";

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// A made-up name, the same for the same random numbers: a capital, a vowel and a consonant, then one
// or two syllables, so that names begin as variously as an address list's do.
std::string made_up_name(std::mt19937& random) {
  static const char kConsonants[] = "bcdfghjklmnprstvwz";
  static const char kVowels[] = "aeiouy";
  static const char* const kSyllables[] = {"ba", "ker",  "son", "mil", "ler", "wat", "ton", "ro",  "bin",
                                           "ha", "rris", "lee", "ma",  "con", "dal", "fer", "gus", "tra"};
  std::string name(1, static_cast<char>(kConsonants[random() % (std::size(kConsonants) - 1)] - 'a' + 'A'));
  name += kVowels[random() % (std::size(kVowels) - 1)];
  name += kConsonants[random() % (std::size(kConsonants) - 1)];
  const int count = 1 + static_cast<int>(random() % 2);
  for (int k = 0; k < count; ++k) name += kSyllables[random() % std::size(kSyllables)];
  return name;
}

std::vector<std::string> pool(std::mt19937& random, int size) {
  std::vector<std::string> names;
  for (int k = 0; k < size; ++k) names.push_back(made_up_name(random));
  return names;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Fills every record of the full list FULL (its index files stay empty: the command reads none).
void fill_list(FileSystem& fs, KeyedAccess& keyed_access, int cities) {
  make_empty_full_list(fs, keyed_access, kFull);
  DataFile data = OpenDataFile(fs, kFull, RecordLayout::of(full_list_definition()));
  std::mt19937 random(32765);
  const std::vector<std::string> last = pool(random, 400), first = pool(random, 60),
                                 city = pool(random, cities), street = pool(random, 100);
  std::vector<std::array<std::string, 5>> written;
  for (int n = 0; n < full_list_records(); ++n) {
    std::array<std::string, 5> values;
    if (n % 10 == 9) {
      values = written[random() % written.size()];
      values[1] = upper(values[1]);
      if (values[4].ends_with(" St")) values[4] += "reet";
    } else {
      values = {"", last[random() % last.size()], first[random() % first.size()],
                city[random() % city.size()],
                std::to_string(1 + random() % 99) + " " + street[random() % street.size()] + " St"};
    }
    written.push_back(values);
    DataRecord& record = data.record();
    record.copies = 1;
    for (int i = 1; i <= 4; ++i) {
      record.values[i] = values[i];
      record.values[i].resize(static_cast<size_t>(data.layout().item_lengths[i]), ' ');
    }
    data.WriteRecord(data.AllocateRecord(HeaderWrite::kLater));
  }
  data.WriteDataHeader();
}

void find_duplicates_in_full_list(benchmark::State& state) {
  const int cities = static_cast<int>(state.range(0));
  state.SetLabel("page cache: duplicates of a full list, 32,765 records in " + std::to_string(cities) +
                 (cities == 1 ? " city" : " cities") + ", to CSV");
  TemporaryDirectory directory;
  DriveMap drives{directory.path()};
  HostFileSystem host{drives};
  JournaledFileSystem journaled{host};
  BTreeKeyedAccess keyed_access{journaled};
  int16_t status = 0;
  const int16_t count = 10;
  keyed_access.InitKeyedAccess(status, count);
  fill_list(host, keyed_access, cities);
  const std::string csv = (directory.path() / "groups.csv").string();
  const std::vector<std::string> words = {"duplicates", kFull, "--csv", csv};
  for (auto _ : state) {
    std::ostringstream out, err;
    ToolContext context{journaled, keyed_access, out, err};
    if (run_rdtool(words, context) != 0) fail("duplicates failed: " + err.str());
    if (out.str().find(" 0 exact groups") != std::string::npos) fail("no exact group found: " + out.str());
  }
}
BENCHMARK(find_duplicates_in_full_list)->Arg(30)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
