// The About dialog (template 100), opened from the system menu item
// "关于 VellumApp(&A)...".
#pragma once

#include <QDialog>

namespace vellumapp {

// The system menu item's text (string 101).
QString AboutMenuText();

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace vellumapp
