/*
 * Passes a data set's notices to the links and event handlers that follow it. A notice enters at
 * DataSource::Deliver, goes to each link's Deliver, which picks the virtual method to call, and
 * then fires the source's own events. Links and sources hold plain pointers to each other, so both
 * destructors unhook, and SetDataSource and SetDataSet keep the two sides in step.
 */
#include "data/datasource.h"

#include <algorithm>

#include "data/dataset.h"

namespace data {

// --- DataLink

DataLink::~DataLink() { SetDataSource(nullptr); }

// ActiveChanged is called directly, even for a disabled or null source, so the link can take up
// its new situation. From ~DataLink the call reaches the empty base version, because the derived
// part is already gone.
void DataLink::SetDataSource(DataSource* source) {
  if (source_ == source) return;
  if (source_ != nullptr) source_->RemoveLink(this);
  source_ = source;
  if (source_ != nullptr) source_->AddLink(this);
  ActiveChanged();
}

DataSet* DataLink::GetDataSet() const {
  return source_ == nullptr ? nullptr : source_->GetDataSet();
}

bool DataLink::Active() const {
  const DataSet* ds = GetDataSet();
  return ds != nullptr && ds->Active();
}

void DataLink::Deliver(Notice notice, Field* field) {
  switch (notice) {
    case Notice::kActive:
      ActiveChanged();
      break;
    case Notice::kState:
      StateChanged();
      break;
    case Notice::kDataSet:
      DataSetChanged();
      break;
    case Notice::kScroll:
      DataSetScrolled();
      break;
    case Notice::kRecord:
      RecordChanged(field);
      break;
    case Notice::kUpdateData:
      UpdateData();
      break;
    case Notice::kLayout:
      LayoutChanged();
      break;
  }
}

// --- DataSource

DataSource::DataSource(DataSet* dataset) { SetDataSet(dataset); }

DataSource::~DataSource() {
  SetDataSet(nullptr);
  // Links outlive their source as unlinked links, and are told so.
  const std::vector<DataLink*> links = links_;
  links_.clear();
  // All links are cut before any is told, so a link that reacts by choosing another source does
  // not call back into this one.
  for (DataLink* link : links) link->source_ = nullptr;
  for (DataLink* link : links) link->ActiveChanged();
}

void DataSource::SetDataSet(DataSet* dataset) {
  if (dataset_ == dataset) return;
  if (dataset_ != nullptr) {
    auto& s = dataset_->sources_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
  }
  dataset_ = dataset;
  if (dataset_ != nullptr) dataset_->sources_.push_back(this);
  Deliver(Notice::kActive, nullptr);
}

void DataSource::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Notices dropped while disabled are not replayed; this one makes the links start afresh.
  if (enabled_) Deliver(Notice::kActive, nullptr);
}

DataSetState DataSource::State() const {
  return dataset_ == nullptr ? DataSetState::kInactive : dataset_->State();
}

void DataSource::AddLink(DataLink* link) { links_.push_back(link); }

void DataSource::RemoveLink(DataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

bool DataSource::HasLink(const DataLink* link) const {
  return std::find(links_.begin(), links_.end(), link) != links_.end();
}

void DataSource::Deliver(Notice notice, Field* field) {
  if (!enabled_) return;
  // A link may unhook itself (or others) while handling the notice.
  const std::vector<DataLink*> links = links_;
  for (DataLink* link : links) {
    // The check compares pointers without following them, so a link destroyed by an earlier one is
    // skipped.
    if (HasLink(link)) link->Deliver(notice, field);
  }
  // Asked after the links have run, so it reflects anything they did to the data set. A close
  // fires OnStateChange alone.
  const bool active = dataset_ != nullptr && dataset_->Active();
  switch (notice) {
    case Notice::kActive:
      OnStateChange.Fire();
      if (active) OnDataChange.Fire(nullptr);
      break;
    case Notice::kState:
      OnStateChange.Fire();
      break;
    case Notice::kUpdateData:
      OnUpdateData.Fire();
      break;
    case Notice::kRecord:
      OnDataChange.Fire(field);
      break;
    default:
      OnDataChange.Fire(nullptr);
      break;
  }
}

}  // namespace data
