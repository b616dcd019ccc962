// ModuleOwner: what a data module may ask of the window that owns it.
//
// A TDBFDataModule is created by a window (or by a non-window object, with no
// owner). Some rules behave differently by the kind of window that owns the
// module, and a few must reach into it: refresh its absence summary, set its
// Modified flag, move the focus to a failing control.
// Core never includes a widget header, so each window class implements this
// interface, reports its kind, and overrides the hooks its rules need. Every
// hook has an empty default, so a window overrides only what applies to it.
//
// Ownership: the module keeps a plain pointer; the owner outlives its module
// (a window frees its module when it is destroyed). Thread-safety: none (the
// user-interface thread). Failure: hooks do not throw unless stated.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace core {

class TDBFDataModule;

// The window classes the rules test for, plus None (no owner, or a window the
// rules treat like none).
enum class OwnerKind {
  None,
  Request,        // TfrmRequest: absence request window
  Recalc,         // TfrmRecalc: index rebuild and recalculation
  PersonDetails,  // TfrmPersonDetails: employee window
  NewEmployee,    // TfrmNewEmployee: quick new-employee form
  Import,         // TfrmImport: text import page
  Users,          // TfrmUsers: users page
  Welcome,        // TfrmWelcome: first-run wizard
  Password,       // TfrmPassword: change of password
  Grades,         // TfrmGrades: grades page
  Persons,        // TfrmPersons: employee list page
};

// What the employee window's document container holds, for the document post.
enum class DocumentState {
  Unchanged,  // keep DOCUMENT as it is
  Empty,      // the container holds no object: clear DOCUMENT
  Changed,    // store the bytes given
};

class ModuleOwner {
 public:
  virtual ~ModuleOwner() = default;

  virtual OwnerKind Kind() const { return OwnerKind::None; }

  // --- employee window (PersonDetails)
  // Sets the window's Modified flag.
  virtual void SetModified() {}
  // Shows the absence summary again (ShowAbsenceSummary).
  virtual void RefreshSummary() {}
  // Enables the "taken" and "not taken" buttons (sbTaken, sbNotTaken).
  virtual void EnableTakenButtons(bool /*enabled*/) {}
  // YEAR_CODE chosen in the window's year list; -1 for "All Years".
  virtual int SelectedYearCode() const { return -1; }
  // Fills the year list again (after the start date changed).
  virtual void RefillYearList() {}
  // The document container's object, for the document post.
  virtual DocumentState Document(QByteArray* /*bytes*/) const { return DocumentState::Unchanged; }

  // --- employee window and quick new-employee form: focus the control bound
  // to `field_name` (a column of EMPLOYEE) after a refused post.
  virtual void FocusField(const QString& /*field_name*/) {}

  // --- import page: the value imported for `field_name` (e.g. "EMP_NUM"),
  // null when the import supplies none (GetImportValue).
  virtual QVariant ImportValue(const QString& /*field_name*/) const { return QVariant(); }

  // --- grades page: shows the "Exceptions Report" over `module`'s qryExceptions.
  virtual void ShowExceptionsReport(TDBFDataModule& /*module*/) {}

  // --- employee list page: whether its delete button (sbDelete) is enabled.
  virtual bool DeleteEnabled() const { return true; }
};

}  // namespace core
