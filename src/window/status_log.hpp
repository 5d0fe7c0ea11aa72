#pragma once

#include <string_view>

class QListWidget;

namespace qlm {

// The status list: a growing log of one-line messages. Lines are only added or extended, and
// no line ever stays highlighted.
class StatusLog {
  public:
    // Takes over the list box's behaviour: any highlight is removed at once.
    explicit StatusLog(QListWidget& status);

    // Adds text as the new last line, leaving nothing highlighted; the line is scrolled into
    // view before the list is next drawn.
    void status_add(std::string_view text);
    // Extends the last line with text.
    void status_append(std::string_view text);

  private:
    QListWidget& status_;
    bool scroll_due_ = false;
};

}  // namespace qlm
