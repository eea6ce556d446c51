/*
 * Reads the data file and every index, then judges them together. The index entries help settle
 * the data file's size and which records are in use, so they are read before the records are
 * checked. Each file has its own report, and these are joined at the end.
 */
#include "repair/records_check.h"

#include <optional>

#include "host/raised_error.h"
#include "repair/data_check.h"
#include "repair/data_size.h"
#include "repair/index_check.h"
#include "repair/list_indexes.h"
#include "storage/data_file.h"
#include "storage/list_names.h"

namespace rd {

RecordsCheck check_records(FileSystem& fs, std::string_view base, const FileDefinition& definition,
                           std::string& reading) {
  RecordsCheck result;
  const RecordLayout layout = RecordLayout::of(definition);
  const std::string data_name = list_file_name(base, kDataFileKind);
  reading = data_name;
  FaultReport data_report;
  std::optional<DataImage> data = read_data_image(fs, data_name, layout, data_report);

  const std::vector<ListIndex> indexes = list_indexes(definition, base);
  result.index_count = static_cast<int>(indexes.size());
  std::vector<FaultReport> index_reports(indexes.size());
  std::vector<IndexRead> reads;
  // Keeps reports matched to indexes when one cannot be read: if the second of three fails, this
  // holds 0 and 2, and the second read still reports to the third index.
  std::vector<size_t> read_of;  // the place in `indexes` of each of `reads`
  for (size_t i = 0; i < indexes.size(); ++i) {
    reading = indexes[i].file;
    if (std::optional<IndexRead> read = read_index(fs, indexes[i], index_reports[i])) {
      reads.push_back(std::move(*read));
      read_of.push_back(i);
    }
  }

  reading = data_name;
  // Settling may give no image; then no record is weighed or compared, and the result's data stays
  // null.
  if (data) data = settle_data_size(std::move(*data), data_name, reads, data_report);
  if (data) {
    result.uses = weigh_record_use(*data, reads);
    report_record_uses(result.uses, data_name, data_report);
    std::vector<int> against;
    for (const RecordUse& use : result.uses)
      if (use.against_link()) against.push_back(use.record);
    // Must come before the checks below, which measure the counts, chain and index entries against
    // the use decided here, not the stored links.
    data->take_use_against_links(against);
    check_data_records(*data, data_name, data_report);
    // What the programs' own opening finds, should the faults above have missed it.
    if (data_report.empty()) {
      try {
        OpenDataFile(fs, base, layout);
      } catch (const RaisedError& error) {
        // A failure of the host is no finding about the file: the list could not be read.
        if (error.number() < error_number::kDamagedFile) throw;
        data_report.add(data_name, "opening it for the programs gives " + std::string(error.what()),
                        Mend::kBackup);
      }
    }
    for (size_t r = 0; r < reads.size(); ++r)
      compare_index_with_records(reads[r], *data, index_reports[read_of[r]]);
    // Moved only now, since the comparisons above still read the image.
    result.data = std::make_shared<const DataImage>(std::move(*data));
  }

  result.faults = data_report.faults();
  result.fault_count = data_report.count();
  for (const FaultReport& report : index_reports) {
    const std::vector<Fault> faults = report.faults();
    result.faults.insert(result.faults.end(), faults.begin(), faults.end());
    result.fault_count += report.count();
  }
  return result;
}

}  // namespace rd
