// The text import without its page: the layout and its field definitions,
// cutting lines, translating codes through the six mapping tables, the review
// table IMERRORS.DBF, the live write of employees and their present address,
// and reprocessing of review rows.
//
// TImportRun owns its TDBFDataModule and is that module's owner, so the
// employee rules see an import owner (OwnerKind::Import) and ask it for the
// file's employee number (ImportValue). The page TfrmImport drives one run
// object and shows its counters; tests drive it directly.
//
// Import files and layouts are untrusted: a layout that cannot be built is
// refused before a run with a message naming its row; a line is cut by
// characters with every bound checked; a record whose value cannot be stored
// (a blank or unreadable number or date, a number another employee holds, a
// post the rules refuse) goes to review with its reason instead of ending the
// run. Lines longer than kMaxLineLength are cut at that length.
//
// Thread-safety: none (the user-interface thread). Failure: data::Exception
// with a finished message (layout refused, file unreadable); engine failures
// outside a record's write propagate as data::EDatabaseError.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

#include "core/owner.h"

namespace data {
class Table;
}
namespace core {
class TDBFDataModule;
}

namespace exchange {

inline constexpr int kMaxFieldLength = 253;   // review columns are Length + 1 wide
inline constexpr int kMaxLineLength = 65536;  // characters read of one line
inline constexpr char kReviewFile[] = "IMERRORS.DBF";
inline constexpr char kReasonColumn[] = "REASON";
inline constexpr int kReasonWidth = 80;

// One field of the current run.
struct TImportFieldSpec {
  TImportFieldSpec(QString field_name, QString caption, int start_pos, int length, bool allow_blank)
      : FieldName(std::move(field_name)),
        Caption(std::move(caption)),
        StartPos(start_pos),
        Length(length),
        AllowBlank(allow_blank) {}
  QString FieldName;
  QString Text;
  QString Caption;
  int StartPos = 1;
  int Length = 0;
  QVariant Value;
  bool AllowBlank = false;
  int Status = 0;  // 0 valid, 1 error, 2 dump
};

// The settings of section "Data Import".
struct ImportSettings {
  QString DateFormat = QStringLiteral("MM/DD/YY");
  int PredefinedDateFormat = 0;
  bool SimulatedImport = true;
  QString DataFile;
  bool SkipFirstLine = false;

  static ImportSettings Read(const QString& ini_file);
  void Write(const QString& ini_file) const;
};

// The masks of the options page's four date formats (the fourth: none).
const QStringList& PredefinedDateMasks();
const QStringList& DateFormatItems();

// The date `text` under `mask` (D, M and Y positions, any case). Two-digit
// years slide: up to ten years after `today`'s year count as this century,
// the rest as the last. Null when the text is not a date.
QDate ImportDate(const QString& mask, const QString& text, const QDate& today);

// The layout row a selection stores: its first column (counted from 1) and
// its length, whichever way it was made. `anchor` and `caret` are columns
// counted from 0 within one line.
struct SelectionSpan {
  int from = 1;
  int length = 0;
};
SelectionSpan SpanOfSelection(int anchor, int caret);

// The `length` characters of `line` from 1-based `start` (fewer, or none).
QString CutField(const QString& line, int start, int length);

// True when `text` has a first character and it is one of `markers`.
bool HasMarker(const QString& text, const QString& markers);
inline const QString kAllMarkers = QStringLiteral("}])");
// `text` without its marker.
QString StripMarker(const QString& text);

// One of the six mapping tables (the order of the mapping page's list).
struct MappingDef {
  const char* file;        // "IMDEPT"
  const char* in_column;   // "DEPT_IN"
  int in_width;            // 30
  const char* out_column;  // "DEPT_OUT"
  const char* target_file;
  const char* target_code;
  const char* target_desc;
  const char* import_field;  // "DEPT_CODE"
  const char* item;          // "Departments"
  const char* label;         // "Dept"
};
const std::vector<MappingDef>& MappingDefs();
// The mapping of import field `field_name` (any case), or nullptr.
const MappingDef* MappingForField(const QString& field_name);

class TImportRun : public core::ModuleOwner {
 public:
  // Makes the data module, opens IMPFIELD, IMPORT, DEPTHEAD and the holiday
  // years and works out YearStart; `today` fixes the clock (tests).
  explicit TImportRun(const QDate& today = QDate::currentDate());
  ~TImportRun() override;
  TImportRun(const TImportRun&) = delete;
  TImportRun& operator=(const TImportRun&) = delete;

  core::OwnerKind Kind() const override { return core::OwnerKind::Import; }
  // GetImportValue; "EMP_NUM" comes trimmed and formatted as the data hold
  // numbers (digits zero-padded to the employee number length), blank as null.
  QVariant ImportValue(const QString& field_name) const override;

  core::TDBFDataModule& DataModule() { return *module_; }
  ImportSettings Settings;
  std::vector<TImportFieldSpec> FieldSpecs;
  int ProcessedCount = 0, ImportedCount = 0, ErrorCount = 0, DumpedCount = 0;
  QDate YearStart;

  // After every record (counters changed, progress one step on), and when
  // the progress maximum is set. Either may be empty.
  std::function<void()> OnRecord;
  std::function<void(int)> OnProgressMaximum;

  // Refuses a layout that cannot be built: a field twice, a start below 1, a
  // length below 1 or above kMaxFieldLength, a field ending past the
  // kMaxLineLength characters read of a line. data::Exception names the
  // layout row ("Row 2 of the layout: ...").
  void CheckLayout();
  void BuildFieldSpecs();
  // Purges the idle mapping rows and zeroes the counters (the page writes the settings).
  void PrepareRun();
  // The whole run of Settings.DataFile; returns whether the review table exists
  // afterwards. A missing file is read as empty; one that exists but cannot be
  // read is refused (data::Exception) before anything changes.
  bool RunImport();
  bool ProcessRecord(bool append);
  // Cuts `line` into every field of the layout.
  void CutLine(const QString& line);
  // Reprocesses every review row; returns whether the review table still has rows.
  bool Reprocess();

  // Code translation and the review table (importreview.cpp).
  void TranslateCode(const MappingDef& mapping, TImportFieldSpec& layout_field);
  void WriteReviewRecord(bool append, int status, const QString& reason);
  void PurgeMappings();
  bool ReviewExists() const;
  QString ReviewPath() const;
  // Closes the review table and deletes its file.
  void DeleteReview();
  data::Table& ReviewTable();
  data::Table& MappingTable(const MappingDef& mapping);
  // The lookup table of the mapping's codes (DEPTHEAD ...), a table of the module.
  data::Table& TargetTable(const MappingDef& mapping);
  // The layout field of `field_name` (any case; the last match), or nullptr.
  TImportFieldSpec* Spec(const QString& field_name);

 private:
  struct CodeEntry {
    int status = 1;
    QVariant value;
  };
  void SetUpYearStart(const QDate& today);
  void ProcessFields(int& status);
  QString CheckStorable();
  QString WriteEmployee();
  void WriteAddress(qint64 emp_hid);
  QString FreeEmployeeNumber(const QString& wanted, int emp_record);
  void ReprocessRow(data::Table& review, bool& finished);
  void Step();
  CodeEntry& CachedCode(const MappingDef& mapping, const QString& text, bool* found);

  std::unique_ptr<core::TDBFDataModule> module_;
  std::unique_ptr<data::Table> employee_numbers_;  // EMPLOYEE by EMP_NUM, past the rules
  QDate today_;
  QString reason_;  // why the current record goes to review
  QHash<QString, QHash<QString, CodeEntry>> code_cache_;
};

}  // namespace exchange
