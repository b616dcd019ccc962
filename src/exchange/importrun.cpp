// The text import's run: layout, cutting, processing and the live write.
#include "exchange/importrun.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include "core/dmDBF.h"
#include "core/globals.h"
#include "data/data.h"
#include "ui/base/ini.h"

namespace exchange {
namespace {

constexpr char kSection[] = "Data Import";
// WriteAddress touches the address table only if one of these has a value.
const QStringList kAddressFields{"ADDR1", "ADDR2", "ADDR3", "ADDR4", "PHONE"};
// ProcessRecord refuses a record in which one of these is null. That includes a field the layout
// does not have at all, so a layout without SURNAME imports nobody.
const QStringList kRequired{"SURNAME", "FIRSTNAME", "DEPT_CODE", "GRADE_CODE"};

bool Is(const QString& a, const char* b) {
  return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// One line of `file` without its line end, at most kMaxLineLength bytes; the
// rest of a longer line is skipped. False at the end of the file.
bool ReadLine(QFile& file, QString* line) {
  if (file.atEnd()) return false;
  // The extra byte leaves room for the line end.
  QByteArray bytes = file.readLine(kMaxLineLength + 1);
  if (!bytes.endsWith('\n')) {
    char c = 0;
    // Reads away the rest of an overlong line; otherwise it would come back as a record of its
    // own. The last line of a file without a line end stops at once.
    while (file.getChar(&c) && c != '\n') {
    }
  }
  while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
  QStringDecoder utf8(QStringDecoder::Utf8);
  // The decoder works only when its result is turned into a QString, so hasError is asked after
  // this. Each line is judged alone: one that is not valid UTF-8 is read as Latin-1 while its
  // neighbours stay UTF-8.
  QString text = utf8.decode(bytes);
  *line = utf8.hasError() ? QString::fromLatin1(bytes) : text;
  return true;
}

// The employee number as EMPLOYEE holds it: trimmed, digits zero-padded.
QString EmployeeNumber(const QString& text) {
  const QString number = text.trimmed();
  bool digits = !number.isEmpty();
  for (QChar c : number) digits = digits && c.isDigit();
  // With a length of 5, "42" becomes "00042". "A42" stays as it is, and a number longer than the
  // setting is not cut.
  if (!digits) return number;
  return number.rightJustified(core::GlobalSettings().EmployeeNumberLength, QLatin1Char('0'));
}

}  // namespace

// --- settings and small helpers

ImportSettings ImportSettings::Read(const QString& ini_file) {
  const ui::IniFile ini(ini_file);
  ImportSettings s;
  s.DateFormat = ini.ReadString(kSection, "Date Format", s.DateFormat);
  s.PredefinedDateFormat = ini.ReadInteger(kSection, "Predefined Date Format", 0);
  // Defaults to a simulation, so a missing setting cannot lead to employees being written.
  s.SimulatedImport = ini.ReadBool(kSection, "Simulated Import", true);
  s.DataFile = ini.ReadString(kSection, "Data File", QString());
  s.SkipFirstLine = ini.ReadBool(kSection, "Skip First Line", false);
  return s;
}

void ImportSettings::Write(const QString& ini_file) const {
  ui::IniFile ini(ini_file);
  // A settings file that cannot be written keeps its old values; the run goes on.
  (void)ini.WriteString(kSection, "Date Format", DateFormat);
  (void)ini.WriteInteger(kSection, "Predefined Date Format", PredefinedDateFormat);
  (void)ini.WriteBool(kSection, "Simulated Import", SimulatedImport);
  (void)ini.WriteString(kSection, "Data File", DataFile);
  (void)ini.WriteBool(kSection, "Skip First Line", SkipFirstLine);
}

const QStringList& PredefinedDateMasks() {
  static const QStringList masks{"MM/DD/YY", "DD/MM/YY", "YYYYMMDD"};
  return masks;
}

const QStringList& DateFormatItems() {
  static const QStringList items{"US Date Format (MM/DD/YY)", "British Date Format (DD/MM/YY)",
                                 "Ansi Date Format (YYYYMMDD)", "Other (Please Specify)"};
  return items;
}

// Reads `text` by the letters of `mask`, position by position. With DD/MM/YY, "05/03/24" gives day
// 05, month 03 and year 24; what stands at the separators is not checked. Returns an invalid date
// for whatever cannot be read.
QDate ImportDate(const QString& mask, const QString& text, const QDate& today) {
  QString day, month, year;
  for (int i = 0; i < mask.size(); ++i) {
    const QChar m = mask[i].toUpper();
    // A text shorter than the mask is filled with spaces, so a missing part fails the number
    // conversion below.
    const QChar c = i < text.size() ? text[i] : QChar(' ');
    if (m == 'D') day += c;
    if (m == 'M') month += c;
    if (m == 'Y') year += c;
  }
  bool ok_d = false, ok_m = false, ok_y = false;
  const int d = day.trimmed().toInt(&ok_d);
  const int m = month.trimmed().toInt(&ok_m);
  int y = year.trimmed().toInt(&ok_y);
  if (!ok_d || !ok_m || !ok_y || y < 0) return QDate();
  // A year of one or two digits is put in the current century unless that lies more than ten years
  // ahead. In 2024, "34" becomes 2034 and "35" becomes 1935. Longer years are taken as they stand.
  if (year.trimmed().size() <= 2) {
    const int century = today.year() / 100 * 100;
    y += century;
    if (y > today.year() + 10) y -= 100;
  }
  const QDate date(y, m, d);
  return date.isValid() ? date : QDate();
}

SelectionSpan SpanOfSelection(int anchor, int caret) {
  // The selection can run either way, and layout positions count from 1: anchor 9 and caret 4 give
  // start 5 and length 5.
  const int first = std::max(0, std::min(anchor, caret));
  return {first + 1, std::abs(caret - anchor)};
}

QString CutField(const QString& line, int start, int length) {
  // A field past the end of the line is empty, and one that runs over the end gets what is there:
  // start 10 and length 5 on a line of 12 characters give 3. Length 0 gives an empty text, which
  // BuildFieldSpecs relies on.
  if (start < 1 || length <= 0 || start > line.size()) return QString();
  return line.mid(start - 1, length);
}

bool HasMarker(const QString& text, const QString& markers) {
  return !text.isEmpty() && markers.contains(text[0]);
}

QString StripMarker(const QString& text) {
  // Takes off one marker at most.
  return HasMarker(text, kAllMarkers) ? text.mid(1) : text;
}

// --- TImportRun

TImportRun::TImportRun(const QDate& today)
    : module_(std::make_unique<core::TDBFDataModule>(this)),
      employee_numbers_(std::make_unique<data::Table>()),
      today_(today) {
  module_->tblImpField.Open();
  module_->tblImport.Open();
  module_->tblDeptHead.Open();
  // A second handle on EMPLOYEE: FreeEmployeeNumber can look up numbers on it while tblEmployee
  // stands on a new row that is not yet posted. It is opened on first use.
  employee_numbers_->SetDatabaseName(core::GlobalSettings().DataDir);
  employee_numbers_->SetTableName(QStringLiteral("EMPLOYEE.DBF"));
  employee_numbers_->SetIndexName(QStringLiteral("EMP_NUM"));
  SetUpYearStart(today);
}

TImportRun::~TImportRun() = default;

void TImportRun::SetUpYearStart(const QDate& today) {
  data::Table years;
  years.SetDatabaseName(core::GlobalSettings().DataDir);
  years.SetTableName(QStringLiteral("YEARS.DBF"));
  years.SetIndexName(QStringLiteral("YEAR_END"));
  years.Open();
  // Seeks today's date among the year ends; the start of the year found later fills in for a
  // missing START_DATE. An empty YEARS table leaves YearStart as it was.
  years.FindNearest({today});
  if (!years.Eof() || !years.IsEmpty()) YearStart = years.FieldByName("YEAR_START").AsDate();
}

// The value of a field after conversion, or null if the layout lacks it. EMP_NUM is brought to the
// padded form of EMPLOYEE here, so lookups and storing use the same text, and a number of mere
// spaces counts as none.
QVariant TImportRun::ImportValue(const QString& field_name) const {
  QVariant value;
  for (const TImportFieldSpec& layout_field : FieldSpecs)
    if (layout_field.FieldName.compare(field_name, Qt::CaseInsensitive) == 0)
      value = layout_field.Value;
  if (!Is(field_name, "EMP_NUM") || value.isNull()) return value;
  const QString number = EmployeeNumber(value.toString());
  return number.isEmpty() ? QVariant() : QVariant(number);
}

TImportFieldSpec* TImportRun::Spec(const QString& field_name) {
  TImportFieldSpec* found = nullptr;
  for (TImportFieldSpec& layout_field : FieldSpecs)
    if (layout_field.FieldName.compare(field_name, Qt::CaseInsensitive) == 0) found = &layout_field;
  return found;
}

void TImportRun::CheckLayout() {
  data::Table& layout = module_->tblImport;
  data::Table& fields = module_->tblImpField;
  QSet<QString> seen;
  int row = 0;
  // Captures `row` by reference, so the message names the row the loop has reached.
  const auto refuse = [&row](const QString& why) {
    throw data::Exception(QStringLiteral("Row %1 of the layout: %2").arg(row).arg(why));
  };
  layout.DisableControls();
  // Turns the controls on again even when `refuse` throws out of the loop.
  struct Enable {
    data::Table& t;
    ~Enable() { t.EnableControls(); }
  } enable{layout};
  for (layout.First(); !layout.Eof(); layout.Next()) {
    ++row;
    const QVariant id = layout.FieldByName("FIELD").AsVariant();
    const QString name = fields.Lookup("FIELD_ID", {id}, "FIELD_NAME").toString().trimmed();
    const int from = int(layout.FieldByName("FROM").AsInteger());
    const int length = int(layout.FieldByName("LENGTH").AsInteger());
    if (name.isEmpty()) continue;  // skipped by the run
    if (seen.contains(name.toUpper()))
      refuse(QStringLiteral("%1 is in the layout twice.").arg(name));
    seen.insert(name.toUpper());
    if (from < 1) refuse(QStringLiteral("the start position of %1 must be 1 or more.").arg(name));
    if (length < 1 || length > kMaxFieldLength)
      refuse(
          QStringLiteral("the length of %1 must be from 1 to %2.").arg(name).arg(kMaxFieldLength));
    // The length is within its limits by now, so the subtraction cannot overflow, while adding to
    // an unchecked `from` could. With length 5, the last start allowed is four before the maximum.
    if (from > kMaxLineLength - length + 1)
      refuse(QStringLiteral("%1 ends past the %2 characters read of a line.")
                 .arg(name)
                 .arg(kMaxLineLength));
  }
}

// Turns the layout rows into FieldSpecs, the working record that both RunImport and Reprocess fill
// and process. Rows whose FIELD has no name in the field list are left out, just as in
// CheckLayout.
void TImportRun::BuildFieldSpecs() {
  FieldSpecs.clear();
  data::Table& layout = module_->tblImport;
  data::Table& fields = module_->tblImpField;
  bool grade = false, dept = false;
  layout.DisableControls();
  for (layout.First(); !layout.Eof(); layout.Next()) {
    const QVariant id = layout.FieldByName("FIELD").AsVariant();
    const QString name = fields.Lookup("FIELD_ID", {id}, "FIELD_NAME").toString().trimmed();
    if (name.isEmpty()) continue;
    FieldSpecs.emplace_back(name, fields.Lookup("FIELD_ID", {id}, "DESCRIPT").toString().trimmed(),
                            int(layout.FieldByName("FROM").AsInteger()),
                            int(layout.FieldByName("LENGTH").AsInteger()),
                            fields.Lookup("FIELD_ID", {id}, "ALLOW_BLNK").toBool());
    grade = grade || Is(name, "GRADE_CODE");
    dept = dept || Is(name, "DEPT_CODE");
  }
  layout.EnableControls();
  // Employees need a grade and a department even if the file has neither. The added field has
  // length 0 and so reads as blank, and as blanks are not allowed, the blank code itself goes to
  // the mapping table, where it can be mapped to a real one.
  if (!grade) FieldSpecs.emplace_back("GRADE_CODE", "Grade", 1, 0, false);
  if (!dept) FieldSpecs.emplace_back("DEPT_CODE", "Department", 1, 0, false);
}

void TImportRun::PrepareRun() {
  PurgeMappings();
  // Has to follow the purge: a cached entry for a deleted row would keep TranslateCode from adding
  // that code again.
  code_cache_.clear();
  ProcessedCount = ImportedCount = ErrorCount = DumpedCount = 0;
}

bool TImportRun::RunImport() {
  QFile file(Settings.DataFile);
  int lines = 0;
  // A missing file is no error: the old review is still removed and the run ends with no records.
  const bool exists = !Settings.DataFile.isEmpty() && QFileInfo(Settings.DataFile).isFile();
  if (exists && !file.open(QIODevice::ReadOnly))
    throw data::Exception(
        QStringLiteral("Unable to read %1: %2").arg(Settings.DataFile, file.errorString()));
  const bool readable = exists;
  if (readable) {
    // A first pass only counts the lines, for the progress display; the file is rewound for the
    // second.
    QString line;
    while (ReadLine(file, &line)) ++lines;
  }
  // Stands before DeleteReview, so a faulty layout is refused while the previous review still
  // exists.
  CheckLayout();
  DeleteReview();
  PrepareRun();
  BuildFieldSpecs();
  if (readable) {
    if (OnProgressMaximum) OnProgressMaximum(lines);
    file.seek(0);
    QString line;
    for (int number = 1; ReadLine(file, &line); ++number) {
      if (number == 1 && Settings.SkipFirstLine) continue;
      CutLine(line);
      ProcessRecord(true);
    }
  }
  if (OnProgressMaximum) OnProgressMaximum(0);
  return ReviewExists();
}

void TImportRun::CutLine(const QString& line) {
  for (TImportFieldSpec& layout_field : FieldSpecs) {
    layout_field.Text = CutField(line, layout_field.StartPos, layout_field.Length);
    // The value starts as the raw text; ProcessFields replaces it where a code or date has to be
    // converted.
    layout_field.Value = layout_field.Text;
    layout_field.Status = 0;
  }
}

// Converts the fields in layout order. `status` speaks for the whole record: a later field without
// fault does not reset it, and `reason_` keeps the first cause.
void TImportRun::ProcessFields(int& status) {
  const QString mask = Settings.DateFormat;
  for (TImportFieldSpec& layout_field : FieldSpecs) {
    if (layout_field.Value.typeId() == QMetaType::QString &&
        layout_field.Value.toString().isEmpty())
      layout_field.Value = QVariant();
    const bool birth = Is(layout_field.FieldName, "DATE_BIRTH");
    // An allowed blank needs neither mapping nor date. DATE_BIRTH goes on regardless, so that
    // spaces in it become null instead of staying text.
    if (layout_field.Text.trimmed().isEmpty() && !birth && layout_field.AllowBlank) continue;
    if (const MappingDef* mapping = MappingForField(layout_field.FieldName)) {
      TranslateCode(*mapping, layout_field);
      if (layout_field.Status > 0) {
        status = layout_field.Status;
        if (reason_.isEmpty())
          reason_ = layout_field.Status == 2
                        ? QStringLiteral("%1 is dumped").arg(layout_field.Caption)
                        : QStringLiteral("%1 is not mapped").arg(layout_field.Caption);
      }
    } else if (Is(layout_field.FieldName, "START_DATE") || birth) {
      const QDate date = ImportDate(mask, layout_field.Text, today_);
      layout_field.Value = date.isValid() ? QVariant(date) : QVariant();
      // An unreadable birth date is silently stored as null; an unreadable START_DATE holds the
      // record back.
      if (!date.isValid() && !birth) {
        status = 1;
        layout_field.Text = "}" + layout_field.Text;
        if (reason_.isEmpty()) reason_ = QStringLiteral("Unreadable %1").arg(layout_field.Caption);
      }
    }
    // A dumped code settles the matter, so the remaining fields are left unconverted.
    if (status == 2) break;
  }
}

// Why the record's values cannot be stored (empty: they can): a number or date
// column given blanks or text that is not one, an employee number too long.
QString TImportRun::CheckStorable() {
  module_->tblEmployee.EnsureOpen();
  module_->tblEmpAddr.EnsureOpen();
  for (const TImportFieldSpec& layout_field : FieldSpecs) {
    // Null values and those already converted to a date or number need no check; only raw text is
    // looked at.
    if (layout_field.Value.isNull() || layout_field.Value.typeId() != QMetaType::QString) continue;
    const QString text = layout_field.Value.toString().trimmed();
    if (Is(layout_field.FieldName, "EMP_NUM")) {
      // Measured after padding, as that is the form to be stored.
      if (EmployeeNumber(text).size() > module_->tblEmployee.FieldByName("EMP_NUM").Size())
        return QStringLiteral("%1 is too long").arg(layout_field.Caption);
      continue;
    }
    // The employee table comes first; a name it lacks is sought among the address fields. Fields
    // in neither table are not stored and pass.
    data::Field* field = module_->tblEmployee.FindField(layout_field.FieldName);
    if (!field) field = module_->tblEmpAddr.FindField(layout_field.FieldName);
    if (!field || field->IsComputed()) continue;
    const data::FieldType type = field->DataType();
    bool ok = true;
    if (type == data::FieldType::kInteger || type == data::FieldType::kFloat)
      text.toDouble(&ok);
    else if (type == data::FieldType::kDate)
      ok = ImportDate(Settings.DateFormat, layout_field.Value.toString(), today_).isValid();
    else
      continue;
    // Asked before `ok`, because a blank text fails the conversion as well and would be reported
    // as unreadable.
    if (text.isEmpty()) return QStringLiteral("Blank %1").arg(layout_field.Caption);
    if (!ok) return QStringLiteral("Unreadable %1").arg(layout_field.Caption);
  }
  return QString();
}

// Takes the record in FieldSpecs through conversion, checks and, in a live run, the write. True
// means it is finished and needs no review row. `append` says whether a failed record becomes a
// new review row (RunImport) or goes back into the current one (Reprocess).
bool TImportRun::ProcessRecord(bool append) {
  module_->tblGrade.SetIndexName(QStringLiteral("GRADE_CODE"));
  int status = 0;
  ++ProcessedCount;
  reason_.clear();
  ProcessFields(status);
  for (const QString& name : kRequired) {
    if (!ImportValue(name).isNull()) continue;
    // A null required value sets status 1 whatever ProcessFields left; a reason already found is
    // kept.
    status = 1;
    if (reason_.isEmpty()) {
      const TImportFieldSpec* layout_field = Spec(name);
      reason_ = QStringLiteral("Blank %1").arg(layout_field ? layout_field->Caption : name);
    }
  }
  if (status == 0) {
    // Tested in a simulation too, so that the review shows what a live run would refuse before
    // writing.
    reason_ = CheckStorable();
    if (!reason_.isEmpty()) status = 1;
  }
  bool finished = false;
  if (status == 0 && !Settings.SimulatedImport) {
    reason_ = WriteEmployee();
    if (reason_.isEmpty()) {
      ++ImportedCount;
      finished = true;
    } else {
      status = 1;
    }
  }
  // A simulation writes no employee, so each of its records lands in the review table, a faultless
  // one with an empty reason.
  if (!finished) {
    WriteReviewRecord(append, status, reason_);
    if (status == 2)
      ++DumpedCount;
    else
      ++ErrorCount;
    finished = status == 2 && !Settings.SimulatedImport;
  }
  // Comes after the counters have changed, so a listener sees them up to date.
  Step();
  return finished;
}

void TImportRun::Step() {
  if (OnRecord) OnRecord();
}

// A number for a new employee that no other employee holds: `wanted`, or
// the counter's next ones. Empty when `wanted` belongs to another row.
QString TImportRun::FreeEmployeeNumber(const QString& wanted, int emp_record) {
  employee_numbers_->EnsureOpen();
  const auto taken = [&](const QString& number) {
    // The record number lets a row hold its own number without counting as a conflict.
    // WriteEmployee passes 0 for its unposted row.
    return employee_numbers_->FindKey({number}) && employee_numbers_->RecNo() != emp_record;
  };
  if (!taken(wanted)) return wanted;
  // A number given by the file is never exchanged for another; only one from the counter may be.
  if (!ImportValue("EMP_NUM").isNull()) return QString();
  // If the counter gives 41 and that is taken, 42 is tried, and so on. The limit keeps a long run
  // of used numbers from holding up the import for good.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const QString number = EmployeeNumber(QString::number(module_->NextNumber("EMPNO")));
    if (!taken(number)) return number;
  }
  return QString();
}

// Writes the employee and its present address; the reason when it could not.
QString TImportRun::WriteEmployee() {
  data::Table& emp = module_->tblEmployee;
  // Errors become the reason of this one record, so the run goes on with the next line.
  try {
    emp.SetIndexName(QStringLiteral("EMP_NUM"));
    emp.EnsureOpen();
    const QVariant number = ImportValue("EMP_NUM");
    // A record without a number is always added as a new employee, as there is nothing to match it
    // by.
    const bool found = !number.isNull() && emp.FindKey({number.toString()});
    if (found)
      emp.Edit();
    else
      emp.Append();
    // The employee rule looks for the employee's holiday-year row by a scan
    // of tblEmpYear: a range on the employee keeps that scan to its own rows.
    data::Table& years = module_->tblEmpYear;
    years.EnsureOpen();
    const qint64 id = emp.FieldByName("EMP_HID").AsInteger();
    years.SetRange({id}, {id});
    for (const TImportFieldSpec& layout_field : FieldSpecs) {
      data::Field* field = emp.FindField(layout_field.FieldName);
      // On a found row the number is the key and stays; on a new one it is set below, after the
      // check that it is free.
      if (!field || field->IsComputed() || Is(layout_field.FieldName, "EMP_NUM")) continue;
      field->SetAsVariant(layout_field.Value);
    }
    if (!found) {
      if (!number.isNull()) emp.FieldByName("EMP_NUM").SetAsString(number.toString());
      const QString free = FreeEmployeeNumber(emp.FieldByName("EMP_NUM").AsString(), 0);
      if (free.isEmpty()) {
        emp.Cancel();
        return QStringLiteral("Employee number %1 is held by another employee")
            .arg(emp.FieldByName("EMP_NUM").AsString());
      }
      emp.FieldByName("EMP_NUM").SetAsString(free);
    }
    // Catches a start date that is absent from the layout or came out null.
    if (emp.FieldByName("START_DATE").IsNull()) emp.FieldByName("START_DATE").SetAsDate(YearStart);
    emp.Post();
    // The employee is already posted here. If the address then fails, the employee stays and the
    // record still goes to review with the reason.
    WriteAddress(emp.FieldByName("EMP_HID").AsInteger());
    return QString();
  } catch (const data::EAbort&) {
    // A row left in edit or insert would get in the way of the next record. EAbort is caught ahead
    // of the general exception to give it a fixed text.
    if (emp.State() != data::DataSetState::kBrowse && emp.Active()) emp.Cancel();
    return QStringLiteral("The employee rules refused the record");
  } catch (const data::Exception& e) {
    if (emp.State() != data::DataSetState::kBrowse && emp.Active()) emp.Cancel();
    if (module_->tblEmpAddr.Active() && module_->tblEmpAddr.State() != data::DataSetState::kBrowse)
      module_->tblEmpAddr.Cancel();
    return e.Message().left(kReasonWidth);
  }
}

void TImportRun::WriteAddress(qint64 emp_hid) {
  bool any = false;
  for (const QString& name : kAddressFields) any = any || !ImportValue(name).isNull();
  // No address value at all leaves an existing address untouched and creates no empty one.
  if (!any) return;
  data::Table& addr = module_->tblEmpAddr;
  addr.SetIndexName(QStringLiteral("EMP_HID"));
  addr.EnsureOpen();
  // The import keeps one address of type PRES for each employee: updated if present, added
  // otherwise.
  if (addr.FindKey({emp_hid, QStringLiteral("PRES")})) {
    addr.Edit();
  } else {
    addr.Append();
    addr.FieldByName("EMP_HID").SetAsInteger(emp_hid);
    addr.FieldByName("ADDR_TYPE").SetAsString(QStringLiteral("PRES"));
  }
  for (const TImportFieldSpec& layout_field : FieldSpecs) {
    // The layout must not overwrite the two key columns, which tie the address to its employee.
    if (Is(layout_field.FieldName, "EMP_HID") || Is(layout_field.FieldName, "ADDR_TYPE")) continue;
    data::Field* field = addr.FindField(layout_field.FieldName);
    if (field && !field->IsComputed()) field->SetAsVariant(layout_field.Value);
  }
  addr.Post();
}

}  // namespace exchange
