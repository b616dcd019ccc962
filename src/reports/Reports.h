// TfrmReports: the report selection page of the browser. One list of the
// twelve reports and "The Culvane"; Enter or a double click opens the chosen
// report's criteria dialog modally (or starts the add-on report program).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "forms/GenericChild.h"

class QListWidget;

namespace reports {

class TfrmRepExtract;

// The entries of the page, in order ("The Culvane" is appended on creation).
const QStringList& ReportEntries();

// The criteria dialog of the report named `caption` (any case), owned by
// `owner`; null for a caption that names no report built here.
std::unique_ptr<TfrmRepExtract> CreateReportDialog(const QString& caption, QWidget* owner);

class TfrmReports : public forms::TfrmGenericChild {
  Q_OBJECT

 public:
  struct Ui {
    QListWidget* lvReports = nullptr;
  };

  explicit TfrmReports(QWidget* parent = nullptr);

  // Opens the selected entry: its dialog, modally, or the add-on program.
  void OpenSelectedReport();

  const Ui& ui() const { return ui_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Ui ui_;
};

}  // namespace reports
