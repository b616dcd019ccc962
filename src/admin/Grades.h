// TfrmGrades: the grades and their entitlements, a lookup-table page with a
// detail panel of two tabs on the same row: "&General" and "&Days Worked".
//
// It owns its data module as the grades page (OwnerKind::Grades), so posting
// a changed entitlement asks to update the employees and shows the
// "Exceptions Report" (TfrmErrorRep, modal) when some were left alone.
//
// Ownership, threads and failure: those of TfrmGenericParameters.
#pragma once

#include <QTabWidget>
#include <array>

#include "admin/GenericParameters.h"
#include "ui/dbcontrols.h"

namespace admin {

class TfrmGrades : public TfrmGenericParameters {
  Q_OBJECT

 public:
  struct Detail {
    QTabWidget* pcDetail = nullptr;
    ui::DBEdit* edDescription = nullptr;
    ui::DBEdit* edAnnual = nullptr;
    ui::DBEdit* edCarryFwd = nullptr;
    ui::DBEdit* edUnsick = nullptr;
    ui::DBEdit* edWorkHrs = nullptr;
    ui::DBEdit* edAbbreviate = nullptr;
    ui::DBCheckBox* cbStdHours = nullptr;
    std::array<ui::DBCheckBox*, 7> cbDays{};  // MON .. SUN
  };

  explicit TfrmGrades(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  ~TfrmGrades() override;

  const Detail& detail() const { return detail_; }

  core::OwnerKind Kind() const override { return core::OwnerKind::Grades; }
  void ShowExceptionsReport(core::TDBFDataModule& module) override;

 protected:
  void FormCreate() override;
  void FitColumns() override;

 private:
  void BuildDetail();
  Detail detail_;
};

}  // namespace admin
