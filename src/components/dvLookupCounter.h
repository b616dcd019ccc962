// TdvLookupCounter: a change counter shared by lookup combos
// (TDvDBLookupCombo): whoever changes a lookup table calls UpdateLookup, and
// every combo on that counter reloads its list at its next drop-down.
// Not thread-safe; owned by its Qt parent.
#pragma once

#include <QObject>

namespace components {

class TdvLookupCounter : public QObject {
  Q_OBJECT

 public:
  explicit TdvLookupCounter(QObject* parent = nullptr) : QObject(parent) {}
  int Count() const { return count_; }
  void UpdateLookup() { ++count_; }

 private:
  int count_ = 0;
};

}  // namespace components
