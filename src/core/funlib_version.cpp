// TFunlib: the data-version check and the program's version record.
#include "core/funlib.h"

#include <utility>

#include "core/globals.h"
#include "core/uiservices.h"
#include "data/table.h"

namespace core {

namespace {

// VersionText pairs these names with the fields by position; a change in one list must be made in
// the other and in the loop bound of GetVersionInfo.
const char* const kVersionNames[] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments",
};

// Returns a pointer into the caller's `info`, valid as long as that object. `index` is not checked
// and must be 0..9.
QString* VersionText(TVersionInfo& info, int index) {
  QString* const texts[] = {
      &info.CompanyName,    &info.FileDescription, &info.FileVersion,      &info.InternalName,
      &info.LegalCopyright, &info.LegalTrademarks, &info.OriginalFilename, &info.ProductName,
      &info.ProductVersion, &info.Comments,
  };
  return texts[index];
}

// The message quotes the whole text, not the part. An empty part fails as well, so "1..2" is
// refused.
int PartToInt(const QString& part, const QString& whole) {
  bool ok = false;
  const int value = part.toInt(&ok, 10);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(whole));
  return value;
}

// SETUP.DBVERSION of the data directory.
QString ReadDataVersion() {
  // The table is opened and closed within the call, so it is not held open while the upgrade
  // wizard runs, and a second call reads the row afresh.
  data::Table setup;
  setup.SetDatabaseName(GlobalSettings().DataDir);
  setup.SetTableName(QStringLiteral("SETUP"));
  setup.SetReadOnly(true);
  setup.Open();
  const QString version = setup.FieldByName(QStringLiteral("DBVERSION")).AsString();
  setup.Close();
  return version;
}

// (major, minor) compared as one ordered pair: older data are upgraded, newer
// data of any kind refused.
bool NeedsUpgrade(const TVersionInfo& program, const TVersionNumbers& data) {
  // Data 6.9 are older than program 7.1 although 9 is greater than 1, because Minor counts only
  // when Major is equal. Release and Build play no part.
  return std::pair(data.Major, data.Minor) < std::pair(program.Major, program.Minor);
}

bool SameVersion(const TVersionInfo& program, const TVersionNumbers& data) {
  return data.Major == program.Major && data.Minor == program.Minor;
}

}  // namespace

TVersionNumbers TFunlib::ParseVersion(const QString& text) const {
  TVersionNumbers v;
  const QStringList parts = text.split(QLatin1Char('.'));
  // Every part but the last ends with a dot: first Major, second Minor, the
  // others Release (each overwriting the one before); the last is Build.
  for (int i = 0; i + 1 < parts.size(); ++i) {
    const int value = PartToInt(parts[i], text);
    if (i == 0) {
      v.Major = value;
    } else if (i == 1) {
      v.Minor = value;
    } else {
      v.Release = value;
    }
  }
  // split() returns at least one part, so last() is valid even for an empty text, which then
  // throws.
  v.Build = PartToInt(parts.last(), text);
  return v;
}

TVersionInfo TFunlib::GetVersionInfo(const QString& /*file_name*/) const {
  return GetVersionInfo(ProgramVersionResource());
}

TVersionInfo TFunlib::GetVersionInfo(const VersionResource& resource) const {
  TVersionInfo info;
  QString table;
  // Two words of two bytes each are needed; with less, `table` stays empty and every text becomes
  // NotDefinedText().
  if (resource.present && resource.translation.size() >= 4) {
    const int language = BytesToWord(resource.translation.mid(0, 2));
    const int codePage = BytesToWord(resource.translation.mid(2, 2));
    // Both words are padded to four hex digits, since the string keys have a fixed width: 0x409
    // and 0x4E4 give "040904E4".
    table = QStringLiteral("%1%2")
                .arg(language, 4, 16, QLatin1Char('0'))
                .arg(codePage, 4, 16, QLatin1Char('0'))
                .toUpper();
  }
  for (int i = 0; i < 10; ++i) {
    const QString key = QStringLiteral("StringFileInfo\\%1\\%2").arg(table, kVersionNames[i]);
    *VersionText(info, i) = resource.present && !table.isEmpty()
                                ? resource.strings.value(key, NotDefinedText())
                                : NotDefinedText();
  }
  // A FileVersion that is not a version ("Not defined") leaves the numbers 0.
  try {
    // Parsed into a separate object first, so a text that fails halfway does not leave some of the
    // numbers set.
    const TVersionNumbers n = ParseVersion(info.FileVersion);
    info.Major = n.Major;
    info.Minor = n.Minor;
    info.Release = n.Release;
    info.Build = n.Build;
  } catch (const EConvertError&) {
  }
  return info;
}

bool TFunlib::CheckDataVersion() const {
  const TVersionInfo& program = GlobalSettings().VersionInfo;
  QString dataText = ReadDataVersion();
  TVersionNumbers data = ParseVersion(dataText);
  if (NeedsUpgrade(program, data)) {
    CurrentUiServices().RunUpgradeWizard();
    // The wizard's success is judged by what SETUP now holds. Data that are still older return
    // false without a message here.
    dataText = ReadDataVersion();
    data = ParseVersion(dataText);
    if (NeedsUpgrade(program, data)) return false;
    // The defaults are loaded only once the version is accepted, and after the wizard, which may
    // have changed SETUP.
    GlobalSettings().LoadSetupDefaults();
    return true;
  }
  if (SameVersion(program, data)) {
    GlobalSettings().LoadSetupDefaults();
    return true;
  }
  // Only newer data get this far, such as data 7.2 with program 7.1.
  CurrentDialogs().Beep(BeepKind::Asterisk);
  CurrentDialogs().Message(
      MessageKind::Information,
      QStringLiteral("%1 version %2 is not compatible with\nthe data version %3")
          .arg(program.ProductName, program.FileVersion, dataText),
      Buttons::Ok);
  return false;
}

}  // namespace core
