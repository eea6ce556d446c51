#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repair/data_image.h"
#include "repair/fault_report.h"
#include "repair/index_check.h"

namespace rd {

/// Whether a record is in use, where its link and the indexes disagree, and what decided it.
struct RecordUse {
  enum class Evidence {
    kIndexes,       // in use: every index names it by its key, and the release chain does not reach it
    kChain,         // released: the release chain names it, and no index does
    kLinkAndChain,  // released: its link says so and the release chain reaches it, though every index
                    // names it
    kLink,          // in use: its link says so and the release chain does not name it, though no index does
  };
  int record = 0;
  bool in_use = false;
  Evidence by = Evidence::kLink;
  int16_t link = 0;    // as stored
  int named_from = 0;  // kChain: the record whose link names it; 0 when free_head does

  /// Whether it is taken otherwise than its link says.
  bool against_link() const { return by == Evidence::kIndexes || by == Evidence::kChain; }
};

/// Weighs the evidence of the links of `data`, the entries of the indexes `indexes` (those that could be
/// read) and the release chain, for each data record on which the indexes agree with one another but not
/// with its link: every index names it by its key while its link says released, or no index names it
/// while its link says in use. The indexes and the chain decide together: against its link when the
/// chain bears them out, else as the link says, so that a record every index names is dropped only when
/// the chain holds it too, and one no index names comes back only when the chain does not hold it.
/// Records where the indexes disagree among themselves are as their links say, and none is weighed when
/// no index could be read. Gives them in record order; `data` has its links as stored.
std::vector<RecordUse> weigh_record_use(const DataImage& data, const std::vector<IndexRead>& indexes);

/// Reports, as `file`, each record of `uses` that a rebuild takes otherwise than its link says, with the
/// evidence that decides it. (Where the link decides, the indexes' faults name the record.)
void report_record_uses(const std::vector<RecordUse>& uses, const std::string& file, FaultReport& report);

}  // namespace rd
