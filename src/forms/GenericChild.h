// TfrmGenericChild: a borderless page that fills its parent panel.
//
// Built as a plain widget (Qt::Widget flags); when given a parent it is put
// into the parent's layout (one is made when the parent has none) so it fills
// the panel. Ownership: Qt parent ownership.
#pragma once

#include "forms/BaseForm.h"

namespace forms {

class TfrmGenericChild : public TfrmBase {
  Q_OBJECT

 public:
  explicit TfrmGenericChild(QWidget* parent = nullptr);

  // Asked by a host before it hides or closes the page: stores pending edits
  // and says whether the page may go (false: a refusal was shown and the user
  // stays on the page). By default there is nothing to store.
  virtual bool PostEdits() { return true; }
  // Asked by a host before it closes the page, after PostEdits: does what the
  // page does on closing and says whether it may close (false: a refusal was
  // shown and the host stays open on the page). By default it may.
  virtual bool CanClose() { return true; }

 protected:
  // A page is no dialog: Escape does not hide it.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace forms
