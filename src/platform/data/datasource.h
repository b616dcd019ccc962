// DataSource and DataLink: how controls (and detail tables) follow a data set.
//
// A DataSource joins one data set to any number of DataLinks (the observers:
// edit controls, grid models, the master link of a detail table) and to its
// own three events. The data set sends notices; the source passes them on
// while it is Enabled:
//   notice                 links get            event
//   opened / closed        ActiveChanged        OnStateChange, OnDataChange(nullptr)
//   state changed          StateChanged         OnStateChange
//   whole data set         DataSetChanged       OnDataChange(nullptr)
//     (open, First/Last, post, cancel, delete, insert, refresh, range, filter)
//   current row moved      DataSetScrolled      OnDataChange(nullptr)
//   current row's values   RecordChanged(f)     OnDataChange(f)
//     (f: the one field assigned; nullptr for the whole row, e.g. Edit)
//   about to post          UpdateData           OnUpdateData
//     (controls write their pending text into their fields)
//   fields re-laid out     LayoutChanged        OnDataChange(nullptr)
// While the data set's controls are disabled (DisableControls) notices are
// held; EnableControls sends one whole-data-set notice instead.
//
// Ownership: neither owns the other. A source or link unhooks itself when
// destroyed; a data set being destroyed detaches its sources (GetDataSet()
// becomes nullptr). Thread-safety: none (one user-interface thread).
// Failure: exceptions thrown by handlers and links propagate to whatever
// operation of the data set sent the notice.
#pragma once

#include <vector>

#include "data/event.h"

namespace data {

class DataSet;
class DataSource;
class Field;
enum class DataSetState;

enum class Notice { kActive, kState, kDataSet, kScroll, kRecord, kUpdateData, kLayout };

class DataLink {
 public:
  DataLink() = default;
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;
  virtual ~DataLink();

  void SetDataSource(DataSource* source);
  DataSource* GetDataSource() const { return source_; }
  DataSet* GetDataSet() const;  // nullptr without a source or data set
  bool Active() const;          // the data set is open

 protected:
  virtual void ActiveChanged() {}
  virtual void StateChanged() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled() {}
  virtual void RecordChanged(Field* /*field*/) {}
  virtual void UpdateData() {}
  virtual void LayoutChanged() {}

 private:
  friend class DataSource;
  void Deliver(Notice notice, Field* field);
  DataSource* source_ = nullptr;
};

class DataSource {
 public:
  explicit DataSource(DataSet* dataset = nullptr);
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;
  ~DataSource();

  DataSet* GetDataSet() const { return dataset_; }
  void SetDataSet(DataSet* dataset);
  // A disabled source passes nothing on; enabling it again sends ActiveChanged.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  DataSetState State() const;  // kInactive without a data set

  // Several handlers each, run in the order added (event.h).
  Event<Field*> OnDataChange;
  Event<> OnStateChange;
  Event<> OnUpdateData;

 private:
  friend class DataSet;
  friend class DataLink;
  void Deliver(Notice notice, Field* field);
  void AddLink(DataLink* link);
  void RemoveLink(DataLink* link);
  bool HasLink(const DataLink* link) const;

  DataSet* dataset_ = nullptr;
  bool enabled_ = true;
  std::vector<DataLink*> links_;
};

}  // namespace data
