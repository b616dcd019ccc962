// TfrmBase: the root of the program's windows.
//
// Qt builds child widgets in constructors, so each window's constructor
// builds its widgets and then calls its FormCreate(), which calls
// TfrmBase::FormCreate() first. FormCreate prepares every date picker (two-
// digit year epoch, first day of the week, calendar colours, the user's short
// date with a four-digit year) and every lookup combo (list colour, drop-down
// width) among the window's children.
//
// Ownership: Qt parent ownership. User-interface thread only.
#pragma once

#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QToolButton>

namespace forms {

class TfrmBase : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmBase(QWidget* parent = nullptr);

 protected:
  virtual void FormCreate();
};

// The same preparation for a window that is not a TfrmBase (the main window).
void PrepareFormControls(QWidget* form);

// The font of the product's title labels ("Kiv", "2000"): bold, large, "Comic Sans MS"
// when the system has it, else "Arial".
QFont GetTitleFont();
// A line edit named `name` that upper-cases what is typed; `masked` shows
// "*" for each character; max_length 0: no limit.
QLineEdit* NewUpperCaseEdit(QWidget* parent, const char* name, bool masked, int max_length);
// A dialog's "OK" (the default button) and "Cancel" buttons, named btnOK and
// btnCancel, children of `parent`; the row that holds them on the right, for
// the caller's layout.
QHBoxLayout* NewOkCancelButtons(QWidget* parent, QPushButton** ok, QPushButton** cancel);
// A page's flat tool button named `name`: the style's `picture` over `text`,
// `hint` as its tool tip; a child of `parent`.
QToolButton* NewToolButton(QWidget* parent, const char* name, const QString& text,
                           const QString& hint, QStyle::StandardPixmap picture);
// The product name of the version record ("Kiv 2000" when it has none).
QString ProductName();
// The program's file version text, with " ADS" when the remote server is in use.
QString VersionText();

}  // namespace forms
