// BusyCursor: the hourglass over the whole application while an object lives.
//
// Objects nest: the cursor goes back when the last one is destroyed. Not
// copyable. User-interface thread only.
#pragma once

namespace ui {

class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace ui
