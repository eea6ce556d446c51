#pragma once

#include <string>

#include "repair/data_image.h"
#include "repair/fault_report.h"

namespace rd {

/// Checks the records of a data file against its header, as `file`: high_record, free_head and
/// used_count against the records in use, every record in use at or below high_record, the links of
/// the records (-1 in use, 0 for the assumed values record and above high_record), and the release
/// chain: from free_head through released records only, without a loop, reaching every released record.
/// Every fault found is one a rebuild mends.
void check_data_records(const DataImage& data, const std::string& file, FaultReport& report);

}  // namespace rd
