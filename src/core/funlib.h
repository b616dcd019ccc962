// TFunlib: the program's routine library. One stateless object
// (RoutineLibrary()) whose methods are the shared routines: messages and the
// application-wide error handler, uniqueness checks, dates and working days,
// fixed-width key texts, temporary tables, table creation and copying, the
// data-version check and the version record. TDBFStruct (one field of a table
// to create) and TOurRecordSignature (the SIGNATURE text) live here too.
//
// Folders are '/'-separated and end with '/'. The temporary folder is
// QDir::tempPath() + "/", or $KIV_TEMP_DIR when that is set (tests).
//
// The routines that need widgets live in the window layer, not here: PrintGrid,
// GetTitleFont (a QFont), DropDownOnF4, FindReportVariable, FitGridColumn and
// FitGrid. The routines that look for windows (GetPersonsWindow,
// GetViewRequestsWindow, FindEmployeeWindow, GetNumColors) ask the installed
// core::UiServices; with none installed they find nothing.
//
// Thread-safety: none; the user-interface thread only.
// Failure: like the data-set layer, by exception: data::EDatabaseError for
// engine failures (with the engine code and file), EConvertError for texts
// that are not numbers or dates, data::Exception with the finished message
// for refusals (CheckUnique). Messages go through core::Dialogs.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include "core/version.h"
#include "data/errors.h"

namespace data {
class DataSet;
class Table;
}  // namespace data

namespace core {

// A text that is not a number or not a date.
class EConvertError : public data::Exception {
 public:
  using data::Exception::Exception;
};

// One field of a table to be created: type letter "C", "N", "D", "L" or "M".
struct TDBFStruct {
  TDBFStruct(QString name, QChar field_type, int size = 0, int decimals = 0)
      : Name(std::move(name)), FieldType(field_type), Size(size), Decimals(decimals) {}
  QString Name;
  QChar FieldType;
  int Size = 0;
  int Decimals = 0;
};

// The SIGNATURE of an EMPLOYEE row (keys: EMP_HID) or TRANSACT row (EMP_HID,
// TRANS_HID): each key in upper-case hex followed by "-", then the time
// "yyyymmddhhnnsszzz" read as a decimal number, in upper-case hex.
class TOurRecordSignature {
 public:
  explicit TOurRecordSignature(const std::vector<qint64>& keys);  // stamped now
  TOurRecordSignature(const std::vector<qint64>& keys, const QDateTime& when);
  const QString& Signature() const { return signature_; }

 private:
  QString signature_;
};

class TFunlib {
 public:
  TFunlib() = default;
  TFunlib(const TFunlib&) = delete;
  TFunlib& operator=(const TFunlib&) = delete;

  // --- messages and errors
  void ErrorMsg(const QString& s) const;  // asterisk beep, error box, OK
  void InfoMsg(const QString& s) const;   // default beep, information box, OK
  // Before a post of `data_set`: throws data::Exception when another row of
  // `table_file` ("_T..." in the temporary folder, else in the data directory)
  // has `key_fields` ("A;B") equal to `key_values` (exact, case counts): the text
  // is `description` when `use_description_as_message`, else "Duplicate %s are not
  // allowed."; otherwise when the first field of `data_set` is null: "Blank %s
  // are not allowed.". The row's own record number is data_set.RecNo() (none
  // while inserting), so `data_set` is a Table on `table_file`.
  void CheckUnique(data::DataSet& data_set, const QString& table_file, const QString& key_fields,
                   const QVariantList& key_values, const QString& description,
                   bool use_description_as_message = false) const;
  // The application-wide handler: shows `e` in the error box. Engine errors
  // 5016, 5035 and 7008 are reworded, 5121 and data::EAbort are not shown.
  void AppException(const std::exception& e) const;
  // The same for whatever was caught (catch (...) { AppException(std::current_exception()); }).
  void AppException(std::exception_ptr e) const;
  // The text AppException shows for `e` (empty: nothing shown).
  QString ExceptionText(const std::exception& e) const;

  // --- dates and working days (a null QDate is the empty date)
  // Days First..Last not in HOLIDAY whose weekday column of the GRADES row
  // `grade` is on (SUN..SAT exactly "Y").
  double CountWorkingDays(data::DataSet& grade, const QDate& first, const QDate& last) const;
  bool IsNonWorkingDay(const QDate& date) const;  // weekend or a HOLIDAY row
  // FirstDay 1 = Sunday .. 7 = Saturday, 8 as 1, 0 = GlobalSettings().FirstDayOfWeek.
  QDate StartOfWeek(int first_day, const QDate& date) const;
  QDate StartOfWeek(int first_day, const QDate& date, const QDate& today) const;
  QDate MaskToDate(const QString& mask, const QString& text) const;  // EConvertError
  QString AgeText(const QDate& date) const;
  QString AgeText(const QDate& date, const QDate& today) const;
  int YearsSince(const QDate& date) const;
  int YearsSince(const QDate& date, const QDate& today) const;
  QDate YMDToDate(const QString& s) const;  // EConvertError
  QString DateToYMD(const QDate& date) const;
  int DaysInMonth(int month, int year) const;
  QDate MinDate(const QDate& a, const QDate& b) const;
  QDate MaxDate(const QDate& a, const QDate& b) const;

  // --- text
  QString FlattenLines(const QString& s) const;
  int BytesToWord(const QByteArray& s) const;
  QString PadLeft(const QString& s, int n, QChar c) const;
  QString PadLeftSpaces(const QString& s, int n) const;
  QString PadRight(const QString& s, int n) const;

  // --- windows (through the installed UiServices)
  int GetNumColors() const;
  QObject* GetPersonsWindow() const;
  QObject* GetViewRequestsWindow() const;
  QObject* FindEmployeeWindow(int emp_hid) const;

  // --- data
  // Rebuilds the indexes first (UiServices::RebuildIndexes) when USERS.CDX is missing;
  // true when EMPLOYEE and USERS have no rows.
  bool IsNewDatabase() const;

  // --- temporary tables and table creation
  // A new name "_T" + up to 4 hex digits reserved by an empty "<name>.TMP" in
  // `folder` (blank: the temporary folder) and registered with GlobalSettings().
  QString GetTempTableName(const QString& folder = QString()) const;
  QString GetTempDir() const;
  QString GetTempDirectory() const { return GetTempDir(); }
  // DataDir + "TEMPDIR/" (created) with the remote server, else the temporary folder.
  QString GetWorkDir() const;
  // The engine's field-list text ("NAME,Char,30;RATE,Numeric,10,2;").
  // EDatabaseError (5000) for a type letter other than C, N, D, L, M.
  QString FieldListText(const std::vector<TDBFStruct>& fields) const;
  // Creates the table; returns the created file's name without ".DBF". A blank
  // `file_name` means a new "_T" name in the temporary folder; a non-blank
  // `path` replaces the folder.
  QString CreateDBF(const QString& file_name, const QString& path,
                    const std::vector<TDBFStruct>& fields) const;
  QString CreateTable(const QString& file_name, const std::vector<TDBFStruct>& fields) const {
    return CreateDBF(file_name, QString(), fields);
  }
  // Copies the rows of data table `table_name` whose key in tag `index_name`
  // begins with `key_value` into a new temporary table with the same fields and
  // every tag (expression and options); returns its name (in GetTempDir()).
  // `key_field` is not used. REQUIRES: `index_name` is a character tag.
  QString CopyToTempTable(const QString& table_name, const QString& index_name,
                          const QString& key_value, const QString& key_field = QString()) const;
  // A new unopened table on `table_name` of the data directory.
  std::unique_ptr<data::Table> NewDataTable(const QString& table_name) const;

  // --- versions
  // Compares SETUP.DBVERSION with the program's version: accepts (and calls
  // GlobalSettings().LoadSetupDefaults()), runs the upgrade wizard (UiServices), or
  // refuses with "%s version %s is not compatible with\nthe data version %s".
  bool CheckDataVersion() const;
  TVersionNumbers ParseVersion(const QString& text) const;  // EConvertError
  // The record of the program file `file_name` (the compiled-in resource).
  TVersionInfo GetVersionInfo(const QString& file_name) const;
  TVersionInfo GetVersionInfo(const VersionResource& resource) const;
};

TFunlib& RoutineLibrary();

}  // namespace core
