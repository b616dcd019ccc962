// The program's version record and the version resource it is read from.
//
// TVersionInfo is the record kept in TGlobals::VersionInfo: ten texts of the
// version resource ("Not defined" when missing) and FileVersion as four
// numbers. There are no version resources on this platform, so the program's
// own resource is compiled in (ProgramVersionResource, program version
// 2.4.1.0); TFunlib::GetVersionInfo reads the record from it.
//
// Plain values: copy freely; thread-compatible. Nothing here fails.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace core {

// The text a version resource gives for a string it does not hold.
inline QString NotDefinedText() { return QStringLiteral("Not defined"); }

struct TVersionInfo {
  QString CompanyName;
  QString FileDescription;
  QString FileVersion;
  QString InternalName;
  QString LegalCopyright;
  QString LegalTrademarks;
  QString OriginalFilename;
  QString ProductName;
  QString ProductVersion;
  QString Comments;
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};

// The four numbers of a version text (TFunlib::ParseVersion).
struct TVersionNumbers {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};

// A version resource as a program file carries it. `present` false means the
// file has none. `translation` is the first entry of "\VarFileInfo\Translation":
// four bytes, the language and the code page, each low byte first.
// `strings` maps "StringFileInfo\<table key>\<name>" to the text.
struct VersionResource {
  bool present = false;
  QByteArray translation;
  QMap<QString, QString> strings;
};

// The program's own resource: "Kiv 2000", FileVersion "2.4.1.0", table
// 040904E4 (U.S. English, code page 1252).
const VersionResource& ProgramVersionResource();

}  // namespace core
