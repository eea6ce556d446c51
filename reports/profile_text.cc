#include "reports/profile_text.h"

#include <algorithm>
#include <string_view>

#include "frame/markup_literal.h"

namespace rd {

namespace {

// The legend stands from row 21 on; a row holds 80 columns.
constexpr int kLegendRowWidth = 80;

// By conjunction code, 0 "for which" to 4 "OR". Every criterion starts a display row of its own; "AND" and
// "OR" take a row of their own between the two groups.
const std::string kConjunctionTexts[] = {
    "[M0530L]for which[RK]  ", "[LR]  and ", "[LR]  or ", "[LRS08]AND[R]  ", "[LRS08]OR[R]  ",
};

// By comparison code; 0 (not yet chosen) has no phrase.
const std::string kComparisonPhrases[] = {
    "",
    " is less than [H]",
    " equals [H]",
    " is greater than [H]",
    " equals or is greater than [H]",
    " equals or is less than [H]",
    " contains [H]",
    " excludes [H]",
};

const std::string kNoText;

bool is_blank(std::string_view name) { return name.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

ItemLegend ItemLegend::of(const HandoverBlock& block) {
  ItemLegend legend;
  legend.item_count = std::clamp<int>(block.item_count, 0, kMaxItems);
  int named = 0;  // the nearest item above with a name
  for (int i = 1; i <= legend.item_count; ++i) {
    if (!is_blank(block.item_names[i])) {
      named = i;
      legend.labels[i] = block.item_names[i];
    } else if (named > 0) {
      legend.labels[i] = block.item_names[named] + "/" + std::to_string(i - named + 1);
    }
  }

  legend.text = "[M2101KL]";
  int width = 0;
  for (int i = 1; i <= legend.item_count; ++i) {
    std::string number = " " + std::to_string(i) + "-";
    const int grown = static_cast<int>((i > 1 ? 1 : 0) + number.size() + legend.labels[i].size());
    width += grown;
    if (i > 1 && width > kLegendRowWidth) {
      legend.text += "[R]";
      width = grown - 1;  // the comma is not written
    } else if (i > 1) {
      legend.text += ",";
    }
    legend.text += number + markup_literal(legend.labels[i]);
  }
  legend.text += "<>";
  return legend;
}

const std::string& ItemLegend::label(int item) const {
  if (item < 1 || item > item_count) return kNoText;
  return labels[item];
}

const std::string& comparison_phrase(int16_t code) {
  if (code < 0 || code > comparison::kExcludes) return kNoText;
  return kComparisonPhrases[code];
}

std::string ProfileText(const ReportDefinition& report, const ItemLegend& legend) {
  std::string text;
  for (int c = 1; c <= kMaxCriteria; ++c) {
    const int16_t code = report.conjunction(c);
    if (c == 1) {
      // Criterion 1 has no conjunction: whatever is stored there but 5 reads "for which".
      if (code == conjunction::kDone) break;
      text += kConjunctionTexts[conjunction::kForWhich];
    } else {
      if (code < conjunction::kAnd || code > conjunction::kGroupOr) break;
      text += kConjunctionTexts[code];
    }
    if (report.item(c) == 0) continue;
    text += markup_literal(legend.label(report.item(c)));
    text += comparison_phrase(report.comparison(c));
    text += markup_literal(report.value(c));
  }
  return text + "<>";
}

}  // namespace rd
