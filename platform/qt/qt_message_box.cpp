/*
 * Turns MessageBox style bits into a Qt message box and the button pressed in it back into an ID
 * answer. ShowQtMessageBox first decides whether a box can be shown at all. If so,
 * MakeQtMessageBox builds it from the LookOfStyle result, exec runs it, and AnswerOfButton
 * translates the outcome. Installing the presenter routes the desktop backend's message boxes
 * through this path.
 */
#include "platform/qt/qt_message_box.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace vellum::qt {

MessageBoxLook LookOfStyle(UINT type) {
  MessageBoxLook look{QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok};
  // Buttons and icon are decoded independently: 0x24 masks to 4 here, giving Yes and No, and to
  // 0x20 below, giving the question icon. The icon 0 in these cases is provisional, since the
  // second switch sets it on every path.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      look = {QMessageBox::Ok | QMessageBox::Cancel, 0, QMessageBox::Ok};
      break;
    case MB_ABORTRETRYIGNORE:
      look = {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, 0, QMessageBox::Abort};
      break;
    case MB_YESNOCANCEL:
      look = {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, 0, QMessageBox::Yes};
      break;
    case MB_YESNO:
      look = {QMessageBox::Yes | QMessageBox::No, 0, QMessageBox::Yes};
      break;
    case MB_RETRYCANCEL:
      look = {QMessageBox::Retry | QMessageBox::Cancel, 0, QMessageBox::Retry};
      break;
    // MB_OK and unlisted button values keep the single OK button set above.
    default:
      break;
  }
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: look.icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: look.icon = QMessageBox::Question; break;
    case MB_ICONWARNING: look.icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: look.icon = QMessageBox::Information; break;
    default: look.icon = QMessageBox::NoIcon; break;
  }
  return look;
}

int AnswerOfButton(int b) {
  switch (b) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;  // closed without a button
  }
}

void NameButtons(QMessageBox& box) {
  static const struct {
    QMessageBox::StandardButton button;
    const char* name;
  } kNames[] = {{QMessageBox::Ok, "确定"},    {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是"},
                {QMessageBox::No, "否"},      {QMessageBox::Abort, "中止"},  {QMessageBox::Retry, "重试"},
                {QMessageBox::Ignore, "忽略"}};
  // button() returns null for a standard button the box doesn't have, so one table serves every
  // style. The buttons must already have been added when this runs.
  for (const auto& n : kNames)
    if (QAbstractButton* b = box.button(n.button)) b->setText(QString::fromUtf8(n.name));
}

std::unique_ptr<QMessageBox> MakeQtMessageBox(const std::string& text, const std::string& caption, UINT type) {
  MessageBoxLook look = LookOfStyle(type);
  auto box = std::make_unique<QMessageBox>(static_cast<QMessageBox::Icon>(look.icon), QString::fromStdString(caption),
                                           QString::fromStdString(text),
                                           static_cast<QMessageBox::StandardButtons>(look.buttons));
  box->setDefaultButton(static_cast<QMessageBox::StandardButton>(look.default_button));
  NameButtons(*box);
  return box;
}

int ShowQtMessageBox(const std::string& text, const std::string& caption, UINT type) {
  const QString platform = QGuiApplication::platformName();
  // The cast yields null both without an application object and with a plain QCoreApplication,
  // neither of which can show a window.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr || platform == "offscreen" ||
      platform == "minimal") {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return DeclinedMessageBoxAnswer(type);
  }
  std::unique_ptr<QMessageBox> box = MakeQtMessageBox(text, caption, type);
  // exec blocks the caller but runs a nested event loop, so other events of this thread can be
  // handled before it returns.
  int pressed = box->exec();
  return AnswerOfButton(pressed);
}

MessageBoxPresenter InstallQtMessageBoxPresenter() {
  // The owner handle is dropped, so the box has no Qt parent.
  return InstallMessageBoxPresenter(
      [](HWND, const std::string& text, const std::string& caption, UINT type) {
        return ShowQtMessageBox(text, caption, type);
      });
}

}  // namespace vellum::qt
