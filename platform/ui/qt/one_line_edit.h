// A one-line rich edit (internal to platform/ui). Text that comes in at once, a paste or a drop,
// keeps its first line: the field ends it at its first CR or LF, keeping what stood behind the
// insertion point. Digits only (ES_NUMBER): the keyboard types digits alone, while a paste goes in
// whole, as the platform's edit takes it, so that the field shows the very text that a Write
// converts. User-interface thread only.
#pragma once

#include <QLineEdit>
#include <QString>

class QInputMethodEvent;
class QKeyEvent;

namespace vxui::detail {

class OneLineEdit final : public QLineEdit {
 public:
  OneLineEdit(const QString& text, bool digitsOnly, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void KeepFirstLineOfWhatCameIn();

  const bool m_digitsOnly;
  QString m_known;  // the text as of the last change
};

}  // namespace vxui::detail
