/*
 * Runs reverse_at_comma over a table of item values, one named test for each row. The length
 * passed is the value's own size, so a row's value and its expected result must be equally long,
 * blanks included.
 */
#include "reports/report_labels.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_names.h"

namespace rd {
namespace {

struct Reversal {
  const char* name;
  std::string value;  // as the item holds it, blank-padded to its length
  std::string reversed;
};

// resize cuts as well as pads: a length shorter than the text would silently drop its tail from
// the test data.
std::string padded(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

// In the twelve-blank row, "A, B", the run and "C" make 17 characters, padded to 20. "C" lies
// behind the run and is dropped, which leaves "B A" padded back to 20.
const Reversal kReversals[] = {
    {"last name and first name", padded("SMITH, JOHN", 15), padded("JOHN SMITH", 15)},
    {"a last name of two words", padded("Van Buren, Martin", 17), padded("Martin Van Buren", 17)},
    {"only the first comma counts", padded("Smith, John, Jr", 20), padded("John, Jr Smith", 20)},
    {"no comma: as it is", padded("Cher", 10), padded("Cher", 10)},
    {"a comma at the end leaves the first half alone", padded("SMITH,", 10), padded("SMITH", 10)},
    {"a comma at the start leaves the second half and a blank", padded(", JOHN", 10), padded("JOHN", 10)},
    {"the second half ends before a run of twelve blanks", padded("A, B" + std::string(12, ' ') + "C", 20),
     padded("B A", 20)},
    {"blanks before the first half stay inside", padded("  SMITH, JOHN", 15), padded("JOHN   SMITH", 15)},
    {"an item filled to its last character", "Doe,Jo", "Jo Doe"},
    {"an empty item", "", ""},
};

class ReverseAtCommaTest : public ::testing::TestWithParam<Reversal> {};

TEST_P(ReverseAtCommaTest, ExchangesTheHalvesAndKeepsTheItemLength) {
  const Reversal& r = GetParam();
  EXPECT_EQ(reverse_at_comma(r.value, r.value.size()), r.reversed);
}

INSTANTIATE_TEST_SUITE_P(ReportLabels, ReverseAtCommaTest, ::testing::ValuesIn(kReversals),
                         [](const auto& info) { return test_name(info.param.name); });

}  // namespace
}  // namespace rd
