// TRecalc: the index rebuild and the recalculation of absences, without
// windows; the recalculation dialog shows the progress it reports.
//
// Index rebuild: the IFILES rows first get the catalogue tags they lack
// (AddMissingCatalogueTags); then for every row of IFILES the table is
// opened exclusively first (so a table another handle or process holds open
// keeps its index and the run stops there), then its .CDX is deleted and the
// table packed and the catalogue's tags built again, one after another.
// Full mode then re-posts every employee (order EMP_HID) and every absence
// through the data module's rules, each absence with its own employee
// current, and deletes absences and year rows whose employee is gone.
// Finally the audit row ("Indexed Files" / "Recalculated Absences") is
// written when a user is logged on.
//
// The run owns its data module (owner kind Recalc, so the rules apply their
// recalculation behaviour). Not thread-safe. Failure: the first error stops
// the run and propagates (data::EDatabaseError 7008 for a table that cannot be
// opened exclusively; data::Exception for a catalogue row short of
// expressions or a refused post); no audit row is written then.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "core/owner.h"

namespace core {

class TDBFDataModule;

enum class RecalcStep {
  kFilesCounted,      // count: catalogue rows
  kIndexingFile,      // text: FILE_DESC of the table about to be indexed
  kIndexesDone,       //
  kEmployeesCounted,  // count: employees (full mode)
  kEmployeeDone,      // one employee re-posted
  kAbsencesDone,      // absences and year rows examined (full mode)
};

struct RecalcProgress {
  RecalcStep step;
  int count = 0;
  QString text;
};

using RecalcCallback = std::function<void(const RecalcProgress&)>;

class TRecalc : public ModuleOwner {
 public:
  explicit TRecalc(bool recalc_absences);
  ~TRecalc() override;

  OwnerKind Kind() const override { return OwnerKind::Recalc; }
  bool RecalcAbsences() const { return recalc_absences_; }

  // The whole run on GlobalSettings().DataDir; `progress` may be empty.
  void Run(const RecalcCallback& progress);

 private:
  void RebuildIndexes(const RecalcCallback& progress);
  void RecalculateEmployees(const RecalcCallback& progress);
  void RecalculateAbsences();
  void DeleteOrphanYears();

  bool recalc_absences_;
  std::unique_ptr<TDBFDataModule> module_;
};

}  // namespace core
