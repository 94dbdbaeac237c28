// The window shown where no tray host runs: the tray menu's own actions as
// buttons (the exit button ends the dialog), the state icon following the
// tray's, and closing it keeps the program running.
#include "app/vellumapp/no_tray_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/vellumapp/main_dialog.h"
#include "app/vellumapp/resource_ids.h"
#include "tests/app/logic/fake_device.h"

namespace vellumapp {
namespace {

std::unique_ptr<CMyVellumAppDlg> StartedDialog() {
  DialogEnvironment env;
  env.use_system_tray = false;
  auto d = std::make_unique<CMyVellumAppDlg>(fake_device::Api(), std::move(env));
  d->OnInitDialog();
  EXPECT_TRUE(d->WaitForDeviceStart());
  return d;
}

TEST(NoTrayWindow, ButtonsAreTheTrayMenusActionsAndExitEndsTheProgram) {
  fake_device::Reset();
  auto d = StartedDialog();
  NoTrayWindow w(*d);
  std::vector<QAction*> menu_actions;
  for (QAction* a : d->tray_menu()->actions())
    if (!a->isSeparator()) menu_actions.push_back(a);
  std::vector<QAction*> button_actions;
  for (QToolButton* b : w.findChildren<QToolButton*>()) button_actions.push_back(b->defaultAction());
  EXPECT_EQ(button_actions, menu_actions);
  ASSERT_FALSE(button_actions.empty());
  QToolButton* exit = nullptr;
  for (QToolButton* b : w.findChildren<QToolButton*>())
    if (b->text() == QString::fromUtf8("退出")) exit = b;
  ASSERT_NE(exit, nullptr);
  exit->click();
  d->PumpQueuedMessages();
  EXPECT_TRUE(d->ended());
  EXPECT_GE(fake_device::Count("ReleaseDevice"), 1);
}

TEST(NoTrayWindow, IconFollowsTheTrayAndClosingKeepsTheProgramRunning) {
  fake_device::Reset();
  auto d = StartedDialog();
  NoTrayWindow w(*d);
  w.show();
  EXPECT_EQ(w.shown_icon(), d->tray().icon_id);
  fake_device::state().present = -1;  // unplugged: the presence timer shows icon 131
  d->OnTimer(TIMER_PRESENCE);
  ASSERT_EQ(d->tray().icon_id, IDI_NO_DEVICE);
  w.RefreshIcon();
  EXPECT_EQ(w.shown_icon(), IDI_NO_DEVICE);
  EXPECT_FALSE(w.close());  // refused: the window goes to the task bar instead
  EXPECT_FALSE(d->ended());
}

}  // namespace
}  // namespace vellumapp
