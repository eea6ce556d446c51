#pragma once

#include <optional>
#include <string>
#include <vector>

#include "repair/data_image.h"
#include "repair/fault_report.h"
#include "repair/index_check.h"

namespace rd {

/// Settles a data file whose size disagrees with its capacity, as read_data_image read it, by what its
/// records and the entries of the indexes `indexes` say, and reports it as `file`:
///   - cut short (SizeMend::kGrow): mended when the stored high_record lies within the whole records
///     left and no index names a record cut off, so that only records never handed out were lost: a
///     rebuild writes them anew as a new file holds them. Otherwise the records cut off may have held
///     data: that needs a backup copy, and there are no records to read (none).
///   - longer than its capacity by whole records (kCapacity): the capacity is mended to the records the
///     file holds when those beyond it are the list's own: the stored high_record lies among them, an
///     index names one of them by its key, or each holds the bytes of a record never handed out.
///     Otherwise they are bytes added to the file, which need a backup copy, and the records of the
///     stored capacity are read.
/// A data file whose size fits comes back as it was.
std::optional<DataImage> settle_data_size(DataImage data, const std::string& file,
                                          const std::vector<IndexRead>& indexes, FaultReport& report);

}  // namespace rd
