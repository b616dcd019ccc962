/*
 * Chooses the import page by the multi-site switch and resolves the settings file, whose override
 * is one static string that the setter fills and the getter reads, for the whole process.
 */
#include "exchange/exchange.h"

#include <QCoreApplication>

#include "core/globals.h"
#include "exchange/ImpExp.h"
#include "exchange/Import.h"

namespace exchange {
namespace {

QString& SettingsOverride() {
  static QString file;
  return file;
}

}  // namespace

forms::TfrmGenericChild* NewImportPage(QWidget* parent) {
  if (core::GlobalSettings().CorvelMode) return new TfrmImpExp(parent);
  return new TfrmImport(parent);
}

QString ProgramSettingsFile() {
  if (!SettingsOverride().isEmpty()) return SettingsOverride();
  return QCoreApplication::applicationDirPath() + "/" + core::kIniFileName;
}

void SetProgramSettingsFile(const QString& file) { SettingsOverride() = file; }

}  // namespace exchange
