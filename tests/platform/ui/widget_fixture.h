// The data-aware widget tests' fixture: the data tests' standard data
// directory (departments, employees, absence codes, absences as real .DBF/.CDX
// files), an open EMPLOYEE table with a data source, a shown top-level window
// to put controls on, and the application's exception handler recording what
// reaches it.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "data/datasource.h"
#include "data/errors.h"
#include "platform/data/fixture.h"
#include "ui/application.h"

namespace ui::testing {

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeStandard();
    employees_ = data::test::OpenTable(dir_, "EMPLOYEE", "EMP_HID");
    source_ = std::make_unique<data::DataSource>(employees_.get());
    SetExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        errors_.append(QString::fromUtf8(e.what()));
      }
    });
    window_ = std::make_unique<QWidget>();
    window_->resize(500, 300);
    layout_ = new QVBoxLayout(window_.get());
    other_ = Add<QLineEdit>();
  }
  void TearDown() override {
    window_.reset();
    SetExceptionHandler({});
  }

  // A widget of type W on the window, under the others.
  template <typename W>
  W* Add() {
    auto* w = new W(window_.get());
    layout_->addWidget(w);
    return w;
  }

  // Shows the window and makes it active, so focus changes happen.
  void Show() {
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  // Types `text` over what `edit` holds, as a user would: focus, select all, type.
  static void TypeOver(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, text);
    }
  }

  // Moves the focus away (the control is left).
  void Leave() { other_->setFocus(); }

  QString Surname() const { return employees_->FieldByName("SURNAME").AsString(); }

  data::test::DataDir dir_;
  std::unique_ptr<data::Table> employees_;
  std::unique_ptr<data::DataSource> source_;
  std::unique_ptr<QWidget> window_;
  QVBoxLayout* layout_ = nullptr;
  QLineEdit* other_ = nullptr;
  QStringList errors_;
};

}  // namespace ui::testing
