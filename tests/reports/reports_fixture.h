// ReportsTest: the organisation of organisation.h in a new data directory, a
// logged-on administrator, scripted messages and a recorded error handler;
// Preview and Print run a dialog's buttons and read the output back: the
// laid-out pages and the text pdftotext -layout finds in the PDF.
//
// With KIV_REPORTS_OUT set to a folder, every PDF written is kept there (a
// reviewer's way to look at each report); otherwise they go with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/fixture.h"
#include "core/globals.h"
#include "core/scripted_dialogs.h"
#include "core/userrecord.h"
#include "forms/PrintPreview.h"
#include "organisation.h"
#include "report/output.h"
#include "reports/RepExt.h"
#include "ui/application.h"

namespace reports::testing {

inline constexpr int kAdministrator = 2;  // USERPROF rows of the organisation
inline constexpr int kReportsOnly = 1;
inline constexpr int kBrianKelly = 2;  // approves for group North

struct Output {
  bool shown = false;  // a preview window opened, or a file was printed
  report::Document doc;
  QString text;  // pdftotext -layout of the PDF
};

// The text of a PDF file as pdftotext -layout gives it.
inline QString PdfText(const QString& file) {
  QProcess process;
  process.start("pdftotext", {"-layout", file, "-"});
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The texts of one laid-out page, in drawing order.
inline std::vector<report::TextItem> Texts(const report::Page& page) {
  std::vector<report::TextItem> texts;
  for (const report::Item& item : page.items) {
    if (const auto* text = std::get_if<report::TextItem>(&item)) texts.push_back(*text);
  }
  return texts;
}

class ReportsTest : public core::testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    org_ = WriteOrganisation(data_dir_, QDate::currentDate());
    LogOn(kAdministrator);
    ui::SetExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        errors_.push_back(QString::fromUtf8(e.what()));
      }
    });
  }
  void TearDown() override {
    ui::SetExceptionHandler({});
    core::GlobalSettings().User.reset();
    DataDirTest::TearDown();
  }

  void LogOn(int profile, int person = 0) {
    core::GlobalSettings().User =
        std::make_shared<core::TUserRecord>(1, "TESTER", "", profile, person);
  }

  QString OutputFile(const QString& name) const {
    const QString keep = qEnvironmentVariable("KIV_REPORTS_OUT");
    if (!keep.isEmpty()) {
      QDir().mkpath(keep);
      return keep + "/" + name;
    }
    return temp_dir_ + name;
  }

  // Presses Preview; the preview window, when one opens, is read and closed.
  Output Preview(TfrmRepExtract& dialog, const QString& name) {
    Output out;
    const QString file = OutputFile(name + ".pdf");
    QTimer::singleShot(0, [&] {
      auto* preview = qobject_cast<forms::TfrmPrintPreview*>(QApplication::activeModalWidget());
      if (preview == nullptr) return;
      out.shown = true;
      out.doc = preview->Report()->Generate();
      report::WritePdf(out.doc, file);
      preview->reject();
    });
    dialog.btnPreviewClick();
    QApplication::processEvents();
    if (out.shown) out.text = PdfText(file);
    return out;
  }

  // Presses Print with the printer writing a PDF file.
  Output Print(TfrmRepExtract& dialog, const QString& name) {
    Output out;
    const QString file = OutputFile(name + "-printed.pdf");
    QFile::remove(file);
    dialog.SetPrintToFile(file);
    dialog.btnPrintClick();
    out.shown = QFile::exists(file);
    if (out.shown) out.text = PdfText(file);
    return out;
  }

  // The information messages shown.
  std::vector<QString> Notices() const { return dialogs_.Notices(); }

  core::testing::ScriptedDialogs dialogs_;
  core::ScopedUiServices scope_{&dialogs_};
  Organisation org_;
  std::vector<QString> errors_;
};

}  // namespace reports::testing
