/*
 * Checks the mapping between Win32 message box styles and Qt's message box in both directions: a
 * style becomes buttons and an icon, and a pressed button becomes an ID answer. The two mapping
 * functions are run through tables of cases, while the Chinese captions are read from a box that
 * is built but not opened here. The last test calls MessageBoxA with the Qt presenter installed,
 * the path a caller takes, and then puts the former presenter back.
 */
#include "platform/qt/qt_message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vellum::qt {
namespace {

TEST(QtMessageBox, StylesMapToButtonsAndIcons) {
  struct Case {
    UINT type;
    int buttons;
    int icon;
  };
  const Case cases[] = {
      {MB_OK, QMessageBox::Ok, QMessageBox::NoIcon},
      {MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question},
      {MB_OK | MB_ICONERROR, QMessageBox::Ok, QMessageBox::Critical},
      {MB_YESNO | MB_ICONWARNING, QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Information},
      {MB_RETRYCANCEL, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::NoIcon},
      {MB_ABORTRETRYIGNORE, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    MessageBoxLook look = LookOfStyle(c.type);
    EXPECT_EQ(look.buttons, c.buttons) << c.type;
    EXPECT_EQ(look.icon, c.icon) << c.type;
    // The default button has to be one of those shown: for Yes | No, a default of Ok would make
    // this mask 0.
    EXPECT_TRUE((look.buttons & look.default_button) != 0) << c.type;
  }
}

TEST(QtMessageBox, ButtonsMapToAnswers) {
  struct Case {
    int button;
    int answer;
  };
  // NoButton means that no button was chosen and must read as IDCANCEL, so a caller waiting for
  // IDOK or IDYES does not go ahead.
  const Case cases[] = {{QMessageBox::Ok, IDOK},       {QMessageBox::Cancel, IDCANCEL}, {QMessageBox::Yes, IDYES},
                        {QMessageBox::No, IDNO},       {QMessageBox::Retry, IDRETRY},   {QMessageBox::Abort, IDABORT},
                        {QMessageBox::Ignore, IDIGNORE}, {QMessageBox::NoButton, IDCANCEL}};
  for (const Case& c : cases) EXPECT_EQ(AnswerOfButton(c.button), c.answer) << c.button;
}

TEST(QtMessageBox, ButtonsCarryTheirChineseNames) {
  struct Case {
    UINT type;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {MB_OKCANCEL | MB_ICONQUESTION, {"确定", "取消"}},  // the update question
      {MB_OK | MB_ICONERROR, {"确定"}},                  // the download failure
      {MB_OK, {"确定"}},                                 // "程序已运行!"
      {MB_YESNO, {"是", "否"}},
      {MB_ABORTRETRYIGNORE, {"中止", "重试", "忽略"}},
  };
  for (const Case& c : cases) {
    auto box = MakeQtMessageBox("升级请按“确定”！", "是否升级到最新版本", c.type);
    std::vector<std::string> names;
    for (QAbstractButton* b : box->buttons()) names.push_back(b->text().toStdString());
    // Both lists are sorted because Qt decides the order of buttons(); the test fixes which
    // captions appear, not where.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.type;
  }
}

TEST(QtMessageBox, WithoutAScreenTheQuestionIsDeclined) {
  // The tests run on the offscreen platform: nobody could press a button.
  MessageBoxPresenter previous = InstallQtMessageBoxPresenter();
  EXPECT_EQ(MessageBoxA(nullptr, "升级请按“确定”！", "是否升级到最新版本", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
  // With OK alone there is nothing to decline, so the unattended answer is IDOK.
  EXPECT_EQ(MessageBoxA(nullptr, "下载新版Quillet失败", "提示", MB_OK | MB_ICONERROR), IDOK);
  InstallMessageBoxPresenter(previous);
}

}  // namespace
}  // namespace vellum::qt
