/*
 * Builds the About dialog in its constructor: an icon, two lines of text and an OK button in one
 * row. The labels and the button are children of the dialog, so Qt deletes them with it, and a
 * click on the button closes it through accept. AboutMenuText stands apart and supplies the text
 * of the menu item.
 */
#include "app/vellumapp/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/vellumapp/resource_ids.h"
#include "app/vellumapp/status_icons.h"

namespace vellumapp {

QString AboutMenuText() { return QString::fromUtf8("关于 VellumApp(&A)..."); }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("about_dialog");
  setWindowTitle(QString::fromUtf8("关于 VellumApp"));
  setWindowIcon(LoadAppIcon(IDR_MAINFRAME));
  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap::fromImage(DrawIconImage(IDR_MAINFRAME, 48)));
  auto* line1 = new QLabel(QString::fromUtf8("VellumApp，1.0 版"), this);
  line1->setObjectName("about_version");
  auto* line2 = new QLabel(QString::fromUtf8("USB 扫码盒的桌面程序 (WQX-v1.1.0.4)"), this);
  line2->setObjectName("about_line2");
  auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
  ok->setObjectName("about_ok");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(line1);
  texts->addWidget(line2);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  top->addWidget(ok, 0, Qt::AlignTop);
  // Given the dialog as parent, this layout becomes the dialog's own and takes ownership of the
  // nested ones.
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top);
}

}  // namespace vellumapp
