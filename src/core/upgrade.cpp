// The upgrade: checks, backup, the old password form, the step list and the
// steps to 2.1, 2.3 and 2.4 (2.2 is in upgrade22.cpp).
#include "core/upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/catalogue.h"
#include "core/funlib.h"
#include "core/password.h"
#include "core/updatedbf.h"
#include "core/upgrade_util.h"
#include "xbase/ascii.h"

namespace core {

using namespace upgrade_util;

namespace {

// The stored password form before 2.2: 20 characters, made from the level
// character followed by the upper-cased password, padded with blanks, by a
// per-position substitution (XOR with a value of the position, which undoes
// itself), a swap of neighbouring pairs and a reversal.
constexpr int kOldPasswordLength = 20;
// Positions count from 0 and the sum wraps at 32: position 0 uses 21, position 1 uses 24 and
// position 4 uses 33 & 31 = 1.
constexpr int kOldPasswordKey = 0x15;  // substitution: XOR ((kKey + 3 * i) & 0x1F)
constexpr int kOldPasswordStep = 3;
constexpr char kOldLevelBase = '0';  // level character: '0' + (level << 2 | flags)
constexpr int kOldLevelShift = 2;

// The values stay below 32, so the XOR changes just the low five bits: a blank becomes something
// from 0x20 to 0x3F and never a control character. The value depends on the position, so encoding
// has to substitute before characters move and decoding after they are back in place.
QString Substitute(QString s) {
  for (int i = 0; i < s.size(); ++i)
    s[i] = QChar(s[i].unicode() ^ ((kOldPasswordKey + kOldPasswordStep * i) & 0x1F));
  return s;
}

// Running it twice restores the text. With an odd length the last character would stay where it
// is, but the callers pass 20 characters.
QString SwapPairs(QString s) {
  for (int i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
  return s;
}

QString Reverse(QString s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// The version text is matched against the list from UpgradeStepsFor and reported by Run; major and
// minor serve the comparison with the data's version.
struct StepFn {
  const char* version;
  int major, minor;
  void (TDataUpgrade::*run)();
};
// The order is the order of execution, and later steps build on earlier ones: 2.2 renames the
// EMPLOYEE.JOB_CODE that 2.1 adds, and 2.4 inserts columns before the ABBREVIATE that 2.2 creates.
constexpr StepFn kSteps[] = {{"2.1.0.0", 2, 1, &TDataUpgrade::UpdateTo21},
                             {"2.2.0.0", 2, 2, &TDataUpgrade::UpdateTo22},
                             {"2.3.0.0", 2, 3, &TDataUpgrade::UpdateTo23},
                             {"2.4.0.0", 2, 4, &TDataUpgrade::UpdateTo24}};

// The name in `dir` equal to `name` without regard to case ("" when none).
QString FindFile(const QString& dir, const QString& name) {
  // Returns the name as the directory spells it, so a removal also works where file names are
  // case-sensitive.
  for (const QString& n : QDir(dir).entryList(QDir::Files))
    if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
  return {};
}

}  // namespace

OldPassword DecodeOldPassword(const QString& stored) {
  OldPassword out;
  // A blank field gives level 0, flags 0 and no password. The trimmed text serves this test alone,
  // since blanks at either end can be part of the encoded form.
  if (stored.trimmed().isEmpty()) return out;
  // Undoes EncodeOldPassword in the opposite order. The padding matters when trailing blanks were
  // cut off: a password starting with 8 encodes that character as 0x38 ^ 24 = 0x20, a blank, which
  // ends up last in the stored text.
  const QString plain = Substitute(
      SwapPairs(Reverse(stored.leftJustified(kOldPasswordLength, QLatin1Char(' '), true))));
  // For the level character '9' the code is 9: level 9 >> 2 = 2, flags 9 & 3 = 1.
  const int code = plain[0].unicode() - kOldLevelBase;
  out.level = code >> kOldLevelShift;
  out.flags = code & ((1 << kOldLevelShift) - 1);
  out.password = plain.mid(1).trimmed();
  return out;
}

// Flags must fit in two bits, or they would run into the level. Level 4 without flags gives '0' +
// 16, which is '@'. Together with the 19 characters of the padded or cut password this makes
// exactly 20.
QString EncodeOldPassword(const QString& password, int level, int flags) {
  const QString plain =
      QChar(kOldLevelBase + (level << kOldLevelShift | flags)) +
      password.toUpper().leftJustified(kOldPasswordLength - 1, QLatin1Char(' '), true);
  return Reverse(SwapPairs(Substitute(plain)));
}

QStringList UpgradeStepsFor(const TVersionNumbers& data) {
  QStringList steps;
  // Pairs compare major first and then minor, so 2.2 data gets 2.3 and 2.4, and data at 2.4 or
  // above gets an empty list.
  for (const StepFn& s : kSteps)
    if (std::pair(data.Major, data.Minor) < std::pair(s.major, s.minor)) steps << s.version;
  return steps;
}

TDataUpgrade::TDataUpgrade(QString data_dir, Callbacks callbacks, xbase::Env* env)
    : data_dir_(std::move(data_dir)),
      callbacks_(std::move(callbacks)),
      env_(env ? env : xbase::Env::Default()) {}

void TDataUpgrade::Text(const QString& text) const {
  // Calling an empty std::function would throw, so a missing callback just drops the text.
  if (callbacks_.text) callbacks_.text(text);
}

QString TDataUpgrade::ReadDataVersion() const {
  auto setup = OpenTable(Path("SETUP"), env_, xbase::OpenMode::kReadOnly);
  auto c = setup->NewCursor();
  Set(c->First());
  return QString::fromStdString(c->GetString("DBVERSION"));
}

// Tries to open each table exclusively. Just kCannotOpen counts as in use; another error does not
// stop the check. Each table closes at the end of its turn, which leaves it free for the steps to
// open.
void TDataUpgrade::CheckNotInUse() const {
  for (const QString& name : QDir(data_dir_).entryList(QDir::Files)) {
    if (!name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive)) continue;
    std::unique_ptr<xbase::Table> table;
    const xbase::Status s =
        xbase::Table::Open((data_dir_ + name).toStdString(), xbase::OpenMode::kExclusive, &table,
                           xbase::OpenOptions{env_});
    if (s.code() == xbase::ErrorCode::kCannotOpen)
      throw data::Exception(
          QStringLiteral("The data in %1 are in use by another program (%2 is open).\n"
                         "Close every other program that uses them and start the update again.")
              .arg(QDir::toNativeSeparators(data_dir_), name));
  }
}

QString TDataUpgrade::MakeBackup(const QDateTime& when) const {
  // Without the trailing slash the suffix extends the folder's own name, so "x/data/" gives
  // "x/data-backup-..." beside it and not a folder inside it.
  QString dir = data_dir_;
  while (dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  QString backup = dir + QStringLiteral("-backup-") + when.toString("yyyyMMdd-hhmmss");
  // A second backup within the same second gets "-2", the next "-3". The test is needed because
  // mkpath also succeeds for a folder that exists, and QFile::copy refuses to overwrite.
  for (int n = 2; QFileInfo::exists(backup); ++n)
    backup = dir + QStringLiteral("-backup-") + when.toString("yyyyMMdd-hhmmss") +
             QStringLiteral("-%1").arg(n);
  if (!QDir().mkpath(backup))
    throw data::Exception(QStringLiteral("Could not make the backup folder %1.").arg(backup));
  // Subfolders are not copied. A failed copy ends the backup with an exception and leaves the
  // files copied so far in the new folder.
  for (const QString& name : QDir(data_dir_).entryList(QDir::Files)) {
    if (!QFile::copy(data_dir_ + name, backup + "/" + name))
      throw data::Exception(
          QStringLiteral("Could not copy %1 to the backup folder %2.").arg(name, backup));
  }
  return backup + "/";
}

void TDataUpgrade::DeleteIndexes() const {
  // The names are collected before the first removal, so deleting does not disturb the loop. They
  // come from QDir while the removal goes through env_, so both must see the same directory.
  for (const QString& name : QDir(data_dir_).entryList(QDir::Files))
    if (name.endsWith(QLatin1String(".CDX"), Qt::CaseInsensitive))
      data::Check(env_->Remove((data_dir_ + name).toStdString()));
}

void TDataUpgrade::Run(const std::function<void(const QString&)>& step_started) {
  // Has to come before the version is read: SETUP is itself restructured by some steps, and a
  // replacement cut short may have left it between two renames.
  RecoverUpdates(data_dir_, env_);
  const QStringList steps = UpgradeStepsFor(RoutineLibrary().ParseVersion(ReadDataVersion()));
  // Walks kSteps and not the list of names, because the functions to call are here. An exception
  // from a step leaves the loop, so later steps do not run on half-converted data.
  for (const StepFn& s : kSteps) {
    if (!steps.contains(QLatin1String(s.version))) continue;
    if (step_started) step_started(QLatin1String(s.version));
    (this->*s.run)();
  }
}

// --- shared by the steps

namespace upgrade_util {

// Run picks the steps by this value, so a step must call it after its conversions; written
// earlier, it would make the next run skip unfinished work.
void SetDataVersion(const QString& dir, xbase::Env* env, const char* version) {
  EditRows(dir + "SETUP", env, {},
           [&](xbase::Cursor& c) { Set(c.SetString("DBVERSION", version)); });
}

void RemoveTableFile(const QString& dir, xbase::Env* env, const QString& name) {
  // A file that is not there counts as removed, so a step can ask for this again.
  const QString found = FindFile(dir, name);
  if (!found.isEmpty()) data::Check(env->Remove((dir + found).toStdString()));
}

}  // namespace upgrade_util

// --- step 2.1

void TDataUpgrade::UpdateTo21() {
  Text(QStringLiteral("Converting Passwords"));
  Restructure(Path("USERS"), env_, callbacks_.rows,
              [](TUpdateDBF& u) { AddMissing(u, "PERSON_ID", 'N', 10); });
  Restructure(Path("EMPLOYEE"), env_, callbacks_.rows,
              [](TUpdateDBF& u) { AddMissing(u, "JOB_CODE", 'C', 2); });
  SetDataVersion(data_dir_, env_, "2.1.0.0");
  RemoveTableFile(data_dir_, env_, "USERS.CDX");
}

// --- step 2.3

void TDataUpgrade::UpdateTo23() {
  Text(QStringLiteral("Converting Employees"));
  Restructure(Path("EMPLOYEE"), env_, callbacks_.rows, [](TUpdateDBF& u) {
    // The new columns get no values in this step. The three SETUP memos below are filled by step
    // 2.4 where they are still blank.
    AddMissing(u, "EMAIL", 'C', 50);
    for (const char* flag : {"DEFREFUSE", "DEFACCEPT", "DEFREQUEST"}) AddMissing(u, flag, 'C', 1);
    for (const char* memo : {"REFFORMAT", "ACCFORMAT", "REQFORMAT"}) AddMissing(u, memo, 'M', 10);
  });
  Text(QStringLiteral("Converting Setup"));
  Restructure(Path("SETUP"), env_, callbacks_.rows, [](TUpdateDBF& u) {
    // PERSON_ID here and in DEPTHEAD is dropped again by step 2.4.
    AddMissing(u, "PERSON_ID", 'N', 10);
    for (const char* memo : {"REFFORMAT", "ACCFORMAT", "REQFORMAT"}) AddMissing(u, memo, 'M', 10);
  });
  Restructure(Path("DEPTHEAD"), env_, callbacks_.rows,
              [](TUpdateDBF& u) { AddMissing(u, "PERSON_ID", 'N', 10); });
  SetDataVersion(data_dir_, env_, "2.3.0.0");
}

// --- step 2.4

namespace {

// Removes `name` when the list has it (a step that runs again finds it gone).
void DropIfPresent(TUpdateDBF& u, const QString& name) {
  // DeleteField throws EListError for an absent name, hence the test.
  if (u.IndexOfField(name) >= 0) u.DeleteField(name);
}

// Inserts `name` before `before` unless the list has it already.
void InsertMissing(TUpdateDBF& u, const QString& before, const QString& name, QChar type,
                   int length, int decimals = 0) {
  if (u.IndexOfField(name) < 0) u.InsertField(before, name, type, length, decimals);
}

}  // namespace

void TDataUpgrade::UpdateTo24() {
  const Rows& rows = callbacks_.rows;
  Text(QStringLiteral("Converting Employees"));
  Restructure(Path("EMPLOYEE"), env_, rows,
              [](TUpdateDBF& u) { AddMissing(u, "GROUP_ID", 'N', 10); });
  Text(QStringLiteral("Converting Absences"));
  Restructure(Path("TRANSACT"), env_, rows,
              [](TUpdateDBF& u) { AddMissing(u, "APPROVER", 'N', 10); });
  Restructure(Path("DEPTHEAD"), env_, rows, [](TUpdateDBF& u) { DropIfPresent(u, "PERSON_ID"); });
  Text(QStringLiteral("Converting Numbers"));
  Restructure(Path("NEXTNO"), env_, rows,
              [](TUpdateDBF& u) { AddMissing(u, "SEC_GROUP", 'N', 10); });
  // Existing employees all get group 1; repeating the edit gives the same result.
  EditRows(Path("EMPLOYEE"), env_, rows, [](xbase::Cursor& c) { Set(c.SetNumber("GROUP_ID", 1)); });
  for (const char* file : {"USERDEPT.DBF", "USERDEPT.CDX", "USERGRAD.DBF", "USERGRAD.CDX"})
    RemoveTableFile(data_dir_, env_, file);
  Text(QStringLiteral("Converting Settings"));
  Restructure(Path("SETUP"), env_, rows, [](TUpdateDBF& u) { DropIfPresent(u, "PERSON_ID"); });
  Text(QStringLiteral("Converting Periods"));
  Restructure(Path("PERIOD"), env_, rows,
              [](TUpdateDBF& u) { InsertMissing(u, "ABBREVIATE", "RATIO", 'N', 5, 2); });
  EditRows(Path("PERIOD"), env_, rows, [](xbase::Cursor& c) { Set(c.SetNumber("RATIO", 1)); });
  Text(QStringLiteral("Converting Grades"));
  Restructure(Path("GRADES"), env_, rows, [](TUpdateDBF& u) {
    // Each day goes directly before ABBREVIATE and so after the day inserted before it, which
    // leaves the columns in the order MON to SUN.
    for (const char* day : {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"})
      InsertMissing(u, "ABBREVIATE", day, 'C', 1);
  });
  EditRows(Path("GRADES"), env_, rows, [](xbase::Cursor& c) {
    for (const char* day : {"MON", "TUE", "WED", "THU", "FRI"}) Set(c.SetString(day, "Y"));
    // Grades with STDHOURS "Y" get "N" for both weekend days; other values, blank included, get
    // "Y".
    const char* weekend = c.GetString("STDHOURS") == "Y" ? "N" : "Y";
    Set(c.SetString("SAT", weekend));
    Set(c.SetString("SUN", weekend));
  });
  // The version and the templates go into the row in one edit, after the other conversions. The
  // blank test keeps a text that is already there.
  EditRows(Path("SETUP"), env_, {}, [](xbase::Cursor& c) {
    Set(c.SetString("DBVERSION", "2.4.0.0"));
    const std::pair<const char*, QString> templates[] = {{"REFFORMAT", DefaultRefuseTemplate()},
                                                         {"ACCFORMAT", DefaultAcceptTemplate()},
                                                         {"REQFORMAT", DefaultRequestTemplate()}};
    for (const auto& [column, text] : templates)
      if (c.IsBlank(column)) Set(c.SetMemo(column, text.toStdString()));
  });
}

}  // namespace core
