// TDBFDataModule: the container of every table, query and data source of the
// catalogue, with their calculated and lookup columns, display labels and
// formats, and the services of counters, audit trail and delete guards.
//
// Each window that works with data makes its own module with itself as owner
// (ModuleOwner, owner.h); objects outside any window make one without owner.
// Every component is a separate cursor, so two modules never disturb each
// other's positions, filters or ranges. The constructor runs the module's
// create step (DBFDataModuleCreate): every table and query is pointed at the
// data directory of GlobalSettings(), and every table gets TableBeforeOpen as
// its before-open handler. Tables open lazily: callers open what they need.
// The destructor closes every table and query (DBFDataModuleDestroy).
//
// Component names, file names and design orders are those of the catalogue:
// tblEmployee on "Employee" in order "EMP_NUM", tblTransaction on TRANSACT in
// order "EMP_HID", and so on (dmDBF_fields.cpp lists them). The scratch cursors
// tblCheck ... tblCheck4 start on TRANSACT, EMPLOC, EMPREF and EMPDOCS and are
// pointed at a window's private copies by that window; the scratch queries
// have no SQL until a routine gives them some.
//
// Handlers installed here (rule files adding their own must keep them):
// BeforeOpen of every table (TableBeforeOpen); OnCalcFields of tblEmployee,
// qryEmpPerson, qryResponsible, tblTransaction and tblTempTS; BeforeDelete of
// the guarded lookup tables (DeleteGuards(): the guard, then the "Deleted"
// audit row). (AfterOpen of tblTransaction, ValidateFields := 1, is the
// absence rules' tblTransactionAfterOpen.)
//
// Ownership: the module owns its components; the owner pointer is not owned.
// Not copyable. Thread-safety: none (the user-interface thread).
// Failure: the routines throw data::Exception (a finished message) or
// data::EDatabaseError (engine failures), as the rules expect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDate>
#include <QString>

#include "core/owner.h"
#include "data/data.h"

namespace core {

// One delete guard of a lookup table: deleting a row whose `key_column` value
// is still used in `linked_file`.`link_column` is refused with
// "Cannot delete <owner_noun> with linked <linked_noun> records".
// After the guard, the "Deleted <owner_noun> : <description>" audit row is
// written when `description_column` is set. HOLIDAY and TITLES have no guard
// (empty `linked_file`), only the audit row; SECGRP has no audit row, but its
// SECEMP rows are deleted with it.
struct DeleteGuard {
  QString table;  // file name without extension, e.g. "DEPTHEAD"
  QString key_column;
  QString linked_file;  // e.g. "EMPLOYEE.DBF"; empty: no guard
  QString link_column;
  QString owner_noun;          // first %s, and the audit noun
  QString linked_noun;         // second %s
  QString description_column;  // empty: no audit row
};
// The delete rules of the lookup tables, one per table.
const std::vector<DeleteGuard>& DeleteGuards();

struct EmployeeCopies;  // Employee save (dmDBF_save.cpp)
class TAbsenceSummary;

class TDBFDataModule {
 public:
  explicit TDBFDataModule(ModuleOwner* owner = nullptr);
  ~TDBFDataModule();
  TDBFDataModule(const TDBFDataModule&) = delete;
  TDBFDataModule& operator=(const TDBFDataModule&) = delete;

  ModuleOwner* Owner() const { return owner_; }
  OwnerKind OwnerClass() const { return owner_ ? owner_->Kind() : OwnerKind::None; }

  // --- tables (file in brackets)
  data::Table tblEmployee;        // "Employee", order EMP_NUM
  data::Table tblUpdateEmployee;  // EMPLOYEE, order EMP_HID (grade update)
  data::Table tblTransaction;     // TRANSACT, order EMP_HID
  data::Table tblTransactCalc;    // TRANSACT, order EMP_HID (overlap scan, balances)
  data::Table tblTransCode;       // TRANSCOD, order TRANS_DESC
  data::Table tblGrade;           // GRADES, order GRADE_CODE
  data::Table tblGrades2;         // GRADES, order GRADE_DESC (grades page)
  data::Table tblYears;           // YEARS, order YEAR_CODE
  data::Table tblYears2;          // YEARS, order YEAR_START
  data::Table tblEmpYear;         // EMPYEAR, order EMP_HID
  data::Table tblEmpAddr;         // EMPADDR, order EMP_HID
  data::Table tblEmpLoc;          // EMPLOC, order EMP_HID
  data::Table tblEmpRef;          // EMPREF, order EMP_HID, detail of dsEmployee
  data::Table tblEmpDocs;         // EMPDOCS (optional file), order EMP_HID
  data::Table tblTimeSheet;       // TSHEET, order EMP_HID
  data::Table tblPeriod;          // PERIOD, order PRD_CODE
  data::Table tblHolidays;        // HOLIDAY, order HOL_DATE
  data::Table tblStatus;          // STATUS, order STAT_CODE
  data::Table tblDeptHead;        // DEPTHEAD, order DEPT_CODE
  data::Table tblLocation;        // LOCATION, order LOC_CODE
  data::Table tblJob;             // JOB, order JOB_CODE
  data::Table tblJobCode;         // JOBCODE, order JOB_DESC
  data::Table tblMarital;         // MARITAL, order MAR_HID
  data::Table tblTitles;          // TITLES, order TITLE
  data::Table tblUsers;           // USERS, order USER_CODE
  data::Table tblUserProf;        // USERPROF, order PROFILE_ID
  data::Table tblSecGroup;        // SECGRP, order GROUP_ID
  data::Table tblSecEmp;          // SECEMP, order GROUP_ID, detail of dsSecGroup
  data::Table tblAudit;           // AUDIT, natural order
  data::Table tblSetup;           // SETUP
  data::Table tblNextNo;          // NEXTNO
  data::Table tblIFiles;          // IFILES
  data::Table tblEmField;         // EMFIELD
  data::Table tblImport;          // IMPORT, order IMPORT
  data::Table tblImpField;        // IMPFIELD, order FIELD_ID
  data::Table tblimErrors;        // IMERRORS (made by the import run)
  data::Table tblExtDefIn;        // EXTDEFIN
  data::Table tblimDept;          // IMDEPT, order DEPT_IN
  data::Table tblImGrade;         // IMGRADE, order GRADE_IN
  data::Table tblImJobT;          // IMJOBT, order JOB_IN
  data::Table tblImStat;          // IMSTAT, order STAT_IN
  data::Table tblImLoc;           // IMLOC, order LOC_IN
  data::Table tblImMarit;         // IMMARIT, order MARIT_IN
  data::Table tblTempTS;          // the time-sheet work table ("_T47.DBF" until pointed elsewhere)
  data::Table tblCheck;           // scratch: the window's absence table, tag EMP_HID2
  data::Table tblCheck2;          // scratch: EMPLOC, tag EMP_HID
  data::Table tblCheck3;          // scratch: EMPREF, tag EMP_HID
  data::Table tblCheck4;          // scratch: EMPDOCS, tag EMP_HID

  // --- queries
  data::Query qryEmpPerson;       // live "select * from employee where group_id in (1,2)"
  data::Query qryViewRequests;    // "select * from transact where taken='A'"
  data::Query qryResponsible;     // current employees with their department
  data::Query qryExceptions;      // SQL from the grade update
  data::Query qryEmployee;        // scratch
  data::Query qryUpdate;          // scratch
  data::Query qryDeleteImpFiles;  // scratch

  // --- data sources
  data::DataSource dsEmployee, dsTransaction, dsTransCode, dsStatus, dsGrade, dsGrade2, dsHolidays,
      dsDeptHead, dsLocation, dsPeriod, dsSetup, dsYears, dsEmpYear, dsNextNo, dsUsers, dsTitles,
      dsAudit, dsEmpPerson, dsEmpAddr, dsJob, dsJobCode, dsTimeSheetTemp, dsUserProf, dsEmpRef,
      dsEmpLoc, dsMarital, dsImport, dsImErrors, dsImDept, dsImGrade, dsImJobT, dsImStat, dsImLoc,
      dsImMarit, dsEmpDocs, dsViewRequests, dsExceptions, dsSecGroup, dsSecEmp;

  // --- state of the rules
  uint8_t ValidateFields = 0;  // 1 while the absence date and period validators act
  QDate OldStartDate, OldEndDate;
  double OldAnnual = 0, OldUnsick = 0, OldWorkHrs = 0;

  // Every table and query component, in declaration order.
  const std::vector<data::Table*>& Tables() const { return tables_; }
  const std::vector<data::Query*>& Queries() const { return queries_; }

  // --- counters, audit and delete guards
  // Issues the next number of NEXTNO column `counter_name`: takes the row's
  // lock (retrying up to 100 times with a short pause while another
  // workstation holds it), adds 1, posts, returns the new value.
  // data::Exception "Unable to assign unique number" when no attempt succeeded.
  int NextNumber(const QString& counter_name);
  // The pause between two attempts of NextNumber (default 20 ms; tests shorten it).
  static void SetNextNumberPause(int milliseconds);
  // Appends an AUDIT row: today, the time "hh:mm:ss", `user_name`, `action`
  // (cut to the column's 40 characters).
  void AddAuditEntry(const QString& action, const QString& user_name);
  // AddAuditEntry with the logged-on user's name; nothing when nobody is logged on.
  void WriteAudit(const QString& action);
  // Refuses the delete of `row` while `linked_file` has a row whose
  // `link_column` equals the row's `key_column` (a null key passes):
  // data::Exception "Cannot delete <owner_noun> with linked <linked_noun> records".
  void CheckNoLinkedRecords(data::DataSet& row, const QString& linked_file,
                            const QString& key_column, const QString& linked_noun,
                            const QString& owner_noun, const QString& link_column);

  // --- handlers of the frame (bound in the constructor)
  // Before any table opens: the connection's server type, local for "_T" tables.
  void TableBeforeOpen(data::DataSet& table);
  void tblEmployeeCalcFields(data::DataSet& ds);
  void qryEmpPersonCalcFields(data::DataSet& ds);
  void qryResponsibleCalcFields(data::DataSet& ds);
  void tblTransactionCalcFields(data::DataSet& ds);
  void tblTempTSCalcFields(data::DataSet& ds);

  // Absence rules (dmDBF_absence.cpp): the events of tblTransaction and dsTransaction.
  // BeforePost throws data::Exception with the finished message of a failed
  // check, or data::EAbort when the user declines to save an overlapping absence.
  void InstallAbsenceRules();  // binds the handlers below (the constructor calls it)
  void tblTransactionAfterOpen(data::DataSet& ds);
  void tblTransactionNewRecord(data::DataSet& ds);
  void tblTransactionBeforeEdit(data::DataSet& ds);
  void tblTransactionBeforePost(data::DataSet& ds);
  void tblTransactionAfterPost(data::DataSet& ds);
  void tblTransactionAfterDelete(data::DataSet& ds);
  void tblTransactionSTART_DATEValidate(data::Field& field);
  void tblTransactionEND_DATEValidate(data::Field& field);
  void tblTransactionEND_DATEChange(data::Field& field);
  void tblTransactionPRD_CODEValidate(data::Field& field);
  void dsTransactionDataChange(data::Field* field);
  // DURATION := the working days of the current employee's grade from
  // START_DATE to END_DATE, when both are set.
  void CalcDuration();

  // Employee rules (dmDBF_employee.cpp): the events of tblEmployee and tblEmpYear.
  // A refused employee post (a failed check, engine errors included) focuses
  // the owner's failing control (ModuleOwner::FocusField, the exception classes
  // of exceptions.h), shows the message with ErrorMsg and ends in a silent
  // data::EAbort; the row stays in edit. A new holiday-year row is filled
  // from tblYears (on its year) and tblEmployee (on its employee); while either
  // is closed it is left blank.
  void InstallEmployeeRules();  // binds the handlers below (the constructor calls it)
  void tblEmployeeNewRecord(data::DataSet& ds);
  void tblEmployeeBeforeEdit(data::DataSet& ds);
  void tblEmployeeBeforePost(data::DataSet& ds);
  void tblEmployeePAIDHOURSValidate(data::Field& field);
  void tblEmployeeWGHOURSValidate(data::Field& field);
  void tblEmpYearNewRecord(data::DataSet& ds);
  void tblEmpYearBeforeEdit(data::DataSet& ds);
  void tblEmpYearBeforePost(data::DataSet& ds);

  // Absence e-mail (dmDBF_mail.cpp): the request and reply mails.
  // `kind` 'R' mails the approvers with an address of the requester's approval
  // group, 'G' (granted) and 'D' (declined) the requester, from the logged-on
  // user's own employee row, over the SMTP settings of GlobalSettings(). With
  // `confirm`, the message is shown for a Yes/No first. True when the server
  // took the message; a missing address or a failed send is told to the user.
  bool SendAbsenceMail(int emp_hid, int trans_hid, char kind, bool confirm);

  // Employee save and delete (dmDBF_save.cpp): merging the employee window's
  // private copies back and the delete cascade of the employee list.
  // The employee window points tblEmployee, tblTransaction, tblEmpYear,
  // tblEmpLoc, tblEmpRef, tblEmpAddr (and tblEmpDocs when EMPDOCS.DBF exists
  // in the data directory) at its copies (TFunlib::CopyToTempTable), then calls
  // MarkEmployeeCopies once; SaveEmployeeDetails merges them into the data
  // directory. Only rows that were copied out and then removed in the window
  // are deleted from the shared tables; a copied row left unchanged writes
  // nothing and a changed one writes only the columns the window changed, so
  // rows others added or changed meanwhile survive (a new absence or
  // sub-number whose number someone else took meanwhile gets the next free
  // one). Absences match on SIGNATURE (a blank one never matches), addresses
  // on employee and ADDR_TYPE, the other rows on employee and sub-key. Without
  // MarkEmployeeCopies nothing is deleted. Absences are merged only with the
  // logged-on user's ABSENCES right; the audit row follows a successful post. Throws as the tables
  // do; the merge then stops where it failed and a second call repeats it safely. The saved notice
  // is the window's to show after a true return.
  void InstallSaveRules();  // binds qryEmpPerson's BeforeDelete (the constructor calls it)
  void MarkEmployeeCopies();
  bool SaveEmployeeDetails();
  // Before deleting the employee list's current row: silent EAbort while an
  // employee window shows that employee, on No to "Delete <FullName> ?", or
  // when the list's delete button is disabled; otherwise deletes the
  // employee's rows of TRANSACT, TSHEET, EMPYEAR, EMPADDR, EMPREF, EMPLOC and
  // (when it exists) EMPDOCS, and audits "Deleted Employee : ...".
  void qryEmpPersonBeforeDelete(data::DataSet& ds);

  // Lookup, user and work-table rules (dmDBF_lookups.cpp): numbering, audit
  // rows and new-row defaults of the lookup tables, titles, holiday years,
  // users (PASSWRD := HashPassword of the password handed to PostUser or
  // HandPassword when the owner is the users page, the first-run wizard or the
  // change of password; nothing handed, or any other owner, keeps the stored
  // value), profiles, approval groups, the
  // sub-numbers of the per-employee tables, documents, addresses, the time-sheet work table and the
  // import's mapping tables. Refusals: data::Exception with the message, or a shown message and a
  // silent data::EAbort.
  void InstallLookupRules();  // binds the handlers (the constructor calls it)
  // Posts tblUsers (in edit or insert) with the password the user typed.
  void PostUser(const QString& typed_password);
  // Hands the password typed for the tblUsers row being edited: the next post
  // of the row stores it, and it is then forgotten; nullopt takes it back.
  void HandPassword(std::optional<QString> typed_password) {
    handed_password_ = std::move(typed_password);
  }
  // The password handed to the post under way; nullopt for a plain post.
  const std::optional<QString>& HandedPassword() const { return handed_password_; }

  // Grade rules (dmDBF_grades.cpp): the events of tblGrades2. After a change
  // of ANNUAL, UNSICK or WORK_HRS on the grades page and Yes to the question,
  // UpdateEntitlements moves the current holiday year's entitlements of the
  // grade's employees that still had the old values; the others are listed in
  // GradeExceptions ("id,id,"). When there are any, qryExceptions is opened on
  // their current-year rows and the owner's ShowExceptionsReport (the grades
  // page's "Exceptions Report" window) is called. An engine error stops the
  // update; rows already updated stay updated.
  void InstallGradeRules();  // binds the handlers (the constructor calls it)
  void UpdateEntitlements();
  QString GradeExceptions;

  // The balance summary the employee rules compute with (dmDBF_employee.cpp),
  // over this module's employee, absence and year-row tables. The
  // recalculation posts every employee through one module over the shared
  // tables: its summary is made once and kept. Elsewhere (a window's private
  // copies may be made again) a new one is made in *fresh for each use.
  TAbsenceSummary& RulesSummary(std::unique_ptr<TAbsenceSummary>* fresh);

 private:
  std::optional<QString> handed_password_;
  void DeclareComponents();  // dmDBF_fields.cpp: names, files, orders, fields
  void DeclareFields();
  void DeclareLookups();
  void InstallDeleteGuards();  // counters.cpp
  void GuardedDelete(data::DataSet& ds, const DeleteGuard& guard);
  void DBFDataModuleCreate();
  void DBFDataModuleDestroy();

  ModuleOwner* const owner_;
  std::vector<data::Table*> tables_;
  std::vector<data::Query*> queries_;
  // Employee save (dmDBF_save.cpp): what MarkEmployeeCopies saw in the copies.
  std::shared_ptr<EmployeeCopies> employee_copies_;
  // The handlers the constructor attached to the components; they go with the module.
  std::vector<data::EventHandle> rule_handles_;
  std::unique_ptr<TAbsenceSummary> kept_summary_;  // RulesSummary
};

// "Status" text of an absence's TAKEN value (its first character).
QString AbsenceStatusText(const QString& taken);

// Absence e-mail (dmDBF_mail.cpp): `text_template` with every "<<name>>" of
// an EMFIELD row (name without regard to case) replaced by that row's column
// of absence `trans_hid` of `emp_hid`; names without a row stay. Inserted
// values are not searched again. Empty when the absence does not exist.
QString FillEmailTemplate(int emp_hid, int trans_hid, TDBFDataModule& module,
                          const QString& text_template);

}  // namespace core
