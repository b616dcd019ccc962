// The notices that an optional program is not installed: TfrmTutorial (the
// tutorial program, "Tutorial") and TfrmCulvaneDemo (the add-on report
// program, "The Culvane"). Both are one window, TfrmNotInstalled: an optional
// picture, lines of text and BitBtn1 ("OK"), which closes it.
//
// Tests reach BitBtn1 through ui(). Ownership: Qt parent ownership; shown
// modally by their creator.
#pragma once

#include <QPushButton>
#include <QStringList>

#include "forms/BaseForm.h"

namespace shell {

class TfrmNotInstalled : public forms::TfrmBase {
  Q_OBJECT

 public:
  TfrmNotInstalled(QWidget* parent, const QString& name, const QString& title,
                   const QStringList& lines, bool picture);

  struct Ui {
    QPushButton* BitBtn1 = nullptr;
  };

  const Ui& ui() const { return ui_; }

  void BitBtn1Click();

 private:
  Ui ui_;
};

class TfrmTutorial : public TfrmNotInstalled {
  Q_OBJECT

 public:
  explicit TfrmTutorial(QWidget* parent = nullptr);
};

class TfrmCulvaneDemo : public TfrmNotInstalled {
  Q_OBJECT

 public:
  explicit TfrmCulvaneDemo(QWidget* parent = nullptr);
};

}  // namespace shell
