// TFunlib: messages, the application's error handler, uniqueness checks, text
// routines and window look-ups.
#include "core/funlib.h"

#include <QFileInfo>

#include "core/globals.h"
#include "core/uiservices.h"
#include "data/table.h"
#include "xbase/xbase.h"

namespace core {

namespace {

// The engine codes the handler words itself.
constexpr int kIndexOrderCode = 5016;
constexpr int kRecordLockedCode = 5035;
constexpr int kSilentCode = 5121;
constexpr int kCannotOpenCode = 7008;

// Turns an engine error into the text for the user, naming the file without its folder. An empty
// result means that nothing is to be shown, which AppException relies on.
QString DatabaseErrorText(const data::EDatabaseError& e) {
  const QString table = QFileInfo(e.FileName()).fileName();
  switch (e.Code()) {
    case kIndexOrderCode:
      return QStringLiteral(
                 "Unable to open an index order on the file %1\n"
                 "Close all forms and select Utilities / Reindex Files.")
          .arg(table);
    case kRecordLockedCode:
      return QStringLiteral("Unable to lock record\nRecord may be locked by another user.");
    case kSilentCode:
      return QString();
    case kCannotOpenCode:
      return QStringLiteral(
                 "Unable to open file %1.\nPlease check that file is not read-only\n"
                 "and you have sufficient network rights.")
          .arg(table);
    // Codes without wording of their own keep the engine's message.
    default:
      return e.Message();
  }
}

// Opens its own read-only cursor, so a table that is already open elsewhere in the program keeps
// its position. A failure to open passes to the caller as an exception.
bool TableIsEmpty(const QString& name) {
  std::unique_ptr<data::Table> table = RoutineLibrary().NewDataTable(name);
  table->SetReadOnly(true);
  table->Open();
  const bool empty = table->IsEmpty();
  table->Close();
  return empty;
}

}  // namespace

// The one shared instance, built on the first call, so it can be used without any set-up order.
TFunlib& RoutineLibrary() {
  static TFunlib library;
  return library;
}

// ---------------------------------------------------------------------------
// Messages and errors

void TFunlib::ErrorMsg(const QString& s) const {
  CurrentDialogs().Beep(BeepKind::Asterisk);
  CurrentDialogs().Message(MessageKind::Error, s, Buttons::Ok);
}

void TFunlib::InfoMsg(const QString& s) const {
  CurrentDialogs().Beep(BeepKind::Default);
  CurrentDialogs().Message(MessageKind::Information, s, Buttons::Ok);
}

// Tests the special types before the general ones: an abort is silent, engine errors get their own
// wording, and other exceptions give their message as it is. Text from standard exceptions is read
// as UTF-8.
QString TFunlib::ExceptionText(const std::exception& e) const {
  if (dynamic_cast<const data::EAbort*>(&e)) return QString();
  if (const auto* db = dynamic_cast<const data::EDatabaseError*>(&e)) return DatabaseErrorText(*db);
  if (const auto* ours = dynamic_cast<const data::Exception*>(&e)) return ours->Message();
  return QString::fromUtf8(e.what());
}

void TFunlib::AppException(const std::exception& e) const {
  const QString text = ExceptionText(e);
  // Empty text marks an abort or the silent engine code, so no dialog appears.
  if (text.isEmpty()) return;
  CurrentDialogs().Message(MessageKind::Error, text, Buttons::Ok);
}

// Rethrowing is the way to get at the type behind the pointer. A null pointer is ignored, and
// something thrown that is not a std::exception gets a fixed text.
void TFunlib::AppException(std::exception_ptr e) const {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& caught) {
    AppException(caught);
  } catch (...) {
    CurrentDialogs().Message(MessageKind::Error, QStringLiteral("Unknown error"), Buttons::Ok);
  }
}

// Refuses a value by throwing and returns normally if it is acceptable. The search runs on a
// separate read-only cursor, so data_set stays on its row with its pending edits.
void TFunlib::CheckUnique(data::DataSet& data_set, const QString& table_file,
                          const QString& key_fields, const QVariantList& key_values,
                          const QString& description, bool use_description_as_message) const {
  data::Table table;
  // Files whose name starts with "_T" are looked up in the temporary folder, others in the data
  // directory.
  const bool temporary = QFileInfo(table_file).fileName().startsWith(QStringLiteral("_T"));
  table.SetDatabaseName(temporary ? GetTempDir() : GlobalSettings().DataDir);
  table.SetTableName(table_file);
  table.SetReadOnly(true);
  table.Open();
  const bool blank = data_set.FieldCount() > 0 && data_set.FieldAt(0).IsNull();
  // A row being inserted has no record number yet.
  const int own = data_set.State() == data::DataSetState::kInsert ? 0 : data_set.RecNo();
  // Finding the row being edited is no duplicate: while record 12 is edited, a match on 12 passes
  // and a match on 7 is refused. An insert compares with 0, which no stored record has, as DBF
  // numbering starts at 1.
  const bool duplicate = table.Locate(key_fields, key_values) && table.RecNo() != own;
  table.Close();
  if (duplicate) {
    throw data::Exception(use_description_as_message
                              ? description
                              : QStringLiteral("Duplicate %1 are not allowed.").arg(description));
  }
  if (blank) throw data::Exception(QStringLiteral("Blank %1 are not allowed.").arg(description));
}

// ---------------------------------------------------------------------------
// Text

QString TFunlib::FlattenLines(const QString& s) const {
  // A carriage return becomes a blank and a line feed is dropped, so a Windows line end leaves a
  // single blank: "a\r\nb" becomes "a b". A line feed alone leaves none.
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c == QLatin1Char('\n')) continue;
    out += c == QLatin1Char('\r') ? QLatin1Char(' ') : c;
  }
  return out;
}

// Weighted byte sum cut to 16 bits. The weights are 1, 256, 511 and so on, rising by 255, so two
// bytes read as a low-byte-first word: "AB" gives 65 + 66 * 256 = 16961. Longer input is summed,
// not shifted, and an empty array gives 0.
int TFunlib::BytesToWord(const QByteArray& s) const {
  unsigned sum = 0;
  for (int i = int(s.size()); i >= 1; --i) {
    const unsigned code = static_cast<unsigned char>(s[i - 1]);
    sum += code * (unsigned(i - 1) * 255u + 1u);
  }
  return int(sum & 0xFFFFu);
}

// The result has exactly n characters. Longer text loses its beginning: with n = 3 and '0', "7"
// becomes "007" and "12345" becomes "345".
QString TFunlib::PadLeft(const QString& s, int n, QChar c) const {
  if (n <= 0) return QString();
  QString out = s;
  if (out.size() < n) out.prepend(QString(n - out.size(), c));
  return out.right(n);
}

QString TFunlib::PadLeftSpaces(const QString& s, int n) const {
  return PadLeft(s, n, QLatin1Char(' '));
}

// Also exactly n characters, but longer text loses its end: with n = 3, "12345" becomes "123".
QString TFunlib::PadRight(const QString& s, int n) const {
  if (n <= 0) return QString();
  return s.leftJustified(n, QLatin1Char(' '), /*truncate=*/true);
}

// ---------------------------------------------------------------------------
// Windows

int TFunlib::GetNumColors() const { return CurrentUiServices().GetNumColors(); }

QObject* TFunlib::GetPersonsWindow() const { return CurrentUiServices().GetPersonsWindow(); }

QObject* TFunlib::GetViewRequestsWindow() const {
  return CurrentUiServices().GetViewRequestsWindow();
}

// The delete rule of the employee list takes a non-null result as an open window for that employee
// and aborts the deletion.
QObject* TFunlib::FindEmployeeWindow(int emp_hid) const {
  return CurrentUiServices().FindEmployeeWindow(emp_hid);
}

// ---------------------------------------------------------------------------
// Data

bool TFunlib::IsNewDatabase() const {
  const std::string dir = GlobalSettings().DataDir.toStdString();
  // Without the users table there is no index to restore: the look-up below reports it.
  if (xbase::Table::Exists(dir, "USERS.DBF") && !xbase::Table::Exists(dir, "USERS.CDX"))
    CurrentUiServices().RebuildIndexes();
  // USERS is opened only when EMPLOYEE is empty; a single row in either table makes the database
  // count as in use.
  return TableIsEmpty(QStringLiteral("EMPLOYEE")) && TableIsEmpty(QStringLiteral("USERS"));
}

// The table is returned closed and belongs to the caller, who can still set an index order or
// read-only mode before opening it.
std::unique_ptr<data::Table> TFunlib::NewDataTable(const QString& table_name) const {
  auto table = std::make_unique<data::Table>();
  table->SetDatabaseName(GlobalSettings().DataDir);
  table->SetTableName(table_name);
  return table;
}

}  // namespace core
