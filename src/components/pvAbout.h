// TfrmPvAbout: the package's about box for one component class, and
// TPvAboutBoxProperty, the "About" property's editor that opens it.
//
// SetComponentName(class name) fills the box: the name without a leading
// "T", the package's picture of that class (TDVSQL and TGXPROGRESSBAR have
// one; other classes show none) and the details text of the class.
// A dialog: user-interface thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

class QObject;

namespace components {

class TfrmPvAbout : public QDialog {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblTitle = nullptr;  // the vertical "About Tavish's Components"
    QLabel* lblName = nullptr;
    QLabel* imgComponent = nullptr;
    QLabel* lblDetails = nullptr;
    QPushButton* btnOK = nullptr;
  };

  explicit TfrmPvAbout(QWidget* parent = nullptr);
  const Ui& ui() const { return ui_; }

  void SetComponentName(const QString& class_name);

 private:
  Ui ui_;
};

// The picture the package holds for the upper-cased class name; null when none.
QPixmap PackageBitmap(const QString& upper_class_name);

// The editor of a component's "About" property: a read-only value opened by
// an ellipsis button.
class TPvAboutBoxProperty {
 public:
  enum Attribute { paDialog = 1, paReadOnly = 2 };
  int GetAttributes() const { return paDialog | paReadOnly; }
  QString GetValue() const { return QStringLiteral("Press ... to Display"); }
  // Shows the about box of `component`'s class modally.
  void Edit(const QObject& component, QWidget* parent = nullptr) const;
};

}  // namespace components
