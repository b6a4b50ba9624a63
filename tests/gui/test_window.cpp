// The real main window under Qt Test: start-up caption and layout, menu switches, mouse look,
// held keys, the picture on screen, the dialogs; and the key translation it relies on.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "app/FormMain.h"
#include "app/Kez_Engine.h"
#include "app/Kez_Startup.h"
#include "app/SandboxControls.h"
#include "level/Q3BSP.h"
#include "level/Q3BSPVisibility.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/PickSpring.h"
#include "physics/SimulationClock.h"
#include "platform/ContentSearch.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/qt/KeyboardQt.h"
#include "platform/qt/MessageBoxQt.h"
#include "rules/Kez_Sandbox.h"

namespace {

// Runs the event loop (and so the frame loop) for ms milliseconds.
void RunFor(int ms) { QTest::qWait(ms); }

// Runs the event loop until HiResTimer has ticked n more times (frames ran), at most 5 s.
bool WaitForFrames(int n) {
  const std::int64_t first = HiResTimer->LastCount;
  int frames = 0;
  std::int64_t last = first;
  return QTest::qWaitFor(
      [&] {
        if (HiResTimer->LastCount != last) {
          last = HiResTimer->LastCount;
          ++frames;
        }
        return frames >= n;
      },
      5000);
}

// Answers the next file dialog with answer, as soon as it is open (at most 5 s).
void AnswerFileDialog(std::function<void(QFileDialog&)> answer) {
  auto* poll = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, [poll, started, answer = std::move(answer)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    const bool open = dialog && dialog->isVisible();
    if (open) answer(*dialog);
    if (open || started->elapsed() > 5000) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start(50);
}

// Picks the item starting with prefix in the next level list dialog (at most 5 s); the items seen.
std::shared_ptr<QStringList> AnswerListDialog(const QString& prefix) {
  auto seen = std::make_shared<QStringList>();
  auto* poll = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, [poll, started, prefix, seen] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = modal && modal->objectName() == "listDialog" ? qobject_cast<QDialog*>(modal) : nullptr;
    if (dialog && dialog->isVisible()) {
      auto* list = dialog->findChild<QListWidget*>("listItems");
      for (int i = 0; list && i < list->count(); ++i) {
        seen->push_back(list->item(i)->text());
        if (list->item(i)->text().startsWith(prefix)) list->setCurrentRow(i);
      }
      dialog->accept();
    }
    if ((dialog && dialog->isVisible() == false) || started->elapsed() > 5000) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start(50);
  return seen;
}

const char* const kBaseOA = "/usr/share/games/openarena/baseoa";

// Every window of this test program lives until all tests have run. The program has one GL
// context for its whole run, and the engine keeps GL names (textures, lists) in globals across
// level loads; destroying a context under them is nothing the program does.
class TestWindows : public ::testing::Environment {
 public:
  static TFrmMain& Open(TStartupOptions options) {
    for (auto& window : windows) window->hide();
    windows.push_back(std::make_unique<TFrmMain>(std::move(options)));
    return *windows.back();
  }
  void TearDown() override { windows.clear(); }  // while the QApplication still exists

 private:
  static inline std::vector<std::unique_ptr<TFrmMain>> windows;
};
[[maybe_unused]] ::testing::Environment* const kTestWindows =
    ::testing::AddGlobalTestEnvironment(new TestWindows);

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownEngine();
    form = &TestWindows::Open(TStartupOptions{.levelFile = ""});  // no level file needed
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_TRUE(form->FormCreate());
    captionAfterStartUp = form->windowTitle();
    form->activateWindow();
    form->MainView()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->MainView()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->MainView()));
    ASSERT_TRUE(WaitForFrames(3));
  }
  void TearDown() override {
    form->hide();
    ShutdownEngine();
  }

  QImage Screenshot() const {
    TMainView* view = form->MainView();
    return view->screen()->grabWindow(view->winId()).toImage();
  }

  platform::MessageCapture messages;
  TFrmMain* form = nullptr;
  QString captionAfterStartUp;
};

std::vector<QString> ItemTexts(QMenu* menu) {
  std::vector<QString> texts;
  for (QAction* action : menu->actions()) texts.push_back(action->isSeparator() ? "-" : action->text());
  return texts;
}

TEST_F(WindowTest, StartsWithBaseCaptionThenShowsFrameRate) {
  EXPECT_EQ(captionAfterStartUp.toStdString(), " Kez Engine v1.3");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->windowTitle().startsWith(" Kez Engine v1.3 FPS: "); }, 5000))
      << form->windowTitle().toStdString();
  EXPECT_TRUE(GLReady);
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(WindowTest, LayoutMenusAndStatusBar) {
  EXPECT_EQ(form->size(), QSize(870, 600));
  const QPoint offCentre = form->geometry().center() - form->screen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2);
  std::vector<QString> menus;
  for (QAction* action : form->menuBar()->actions()) menus.push_back(action->text());
  EXPECT_EQ(menus, (std::vector<QString>{"File", "Options", "Help"}));
  EXPECT_EQ(ItemTexts(form->File1), (std::vector<QString>{"Open", "Exit", "-"}));
  EXPECT_EQ(ItemTexts(form->Options1),
            (std::vector<QString>{"Show Newton Collision", "-", "Disable 3D View", "In Vehicle",
                                  "Visibility Culling", "-", "Level Look", "-", "Simulation"}));
  EXPECT_EQ(ItemTexts(form->LevelLook1),
            (std::vector<QString>{"Curved Surfaces", "Models", "Lightmaps", "Shader Images",
                                  "Brush Collision", "-", "Full Look", "-", "Curve Detail"}));
  EXPECT_EQ(ItemTexts(form->CurveDetail1),
            (std::vector<QString>{"Coarse (2)", "Default (4)", "Fine (8)", "Finest (16)"}));
  EXPECT_EQ(ItemTexts(form->Simulation1),
            (std::vector<QString>{"Freeze\tF", "Single Step\tN", "-", "Full Speed\tM", "Slow Motion 1/2\tM",
                                  "Slow Motion 1/4\tM", "Slow Motion 1/8\tM", "-", "Steady Speed\tV", "-",
                                  "Remove Thrown Bodies\tDelete", "Put Objects Back\tHome"}));
  EXPECT_EQ(ItemTexts(form->Help1), (std::vector<QString>{"Controls\tF1", "About"}));
  EXPECT_TRUE(form->Options1->menuAction()->isVisible());
  EXPECT_EQ(form->StatusBar1->height(), 19);
  EXPECT_EQ(form->MainView()->cursor().shape(), Qt::CrossCursor);
  // The view fills the client area between menu bar and status bar, in device pixels.
  const qreal ratio = form->MainView()->devicePixelRatio();
  EXPECT_EQ(ViewWidth, qRound(form->MainView()->width() * ratio));
  EXPECT_EQ(ViewHeight, qRound(form->MainView()->height() * ratio));
  // At start-up the view has its start-up size inside the start-up window, and so has the picture.
  EXPECT_EQ(form->MainView()->size(), QSize(860, 533));
  ASSERT_TRUE(WaitForFrames(2));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], qRound(860 * ratio));
  EXPECT_EQ(viewport[3], qRound(533 * ratio));
}

TEST_F(WindowTest, OptionsItemsToggleTheirSwitchAndCheckMark) {
  struct Case {
    QAction* item;
    bool* flag;
    bool checkedMeansOn;  // Disable 3D View is checked while the view is off
  };
  const Case cases[] = {{form->ShowNewtonCollision1, &ShowNewtonCollision, true},
                        {form->Disable3DView1, &View3DEnabled, false},
                        {form->VisibilityCulling1, &VisibilityCulling, true}};
  for (const Case& c : cases) {
    const bool before = *c.flag;
    c.item->trigger();
    EXPECT_EQ(*c.flag, !before) << c.item->text().toStdString();
    EXPECT_EQ(c.item->isChecked(), c.checkedMeansOn ? *c.flag : !*c.flag) << c.item->text().toStdString();
    RunFor(50);
    c.item->trigger();
    EXPECT_EQ(*c.flag, before) << c.item->text().toStdString();
    EXPECT_EQ(c.item->isChecked(), c.checkedMeansOn ? *c.flag : !*c.flag) << c.item->text().toStdString();
  }
}

TEST_F(WindowTest, LevelLookItemsToggleTheirSwitchAndFullLookAllOfThem) {
  ASSERT_EQ(form->LookItems.size(), LookOptionNames().size());
  for (const auto& [option, item] : form->LookItems) {
    EXPECT_FALSE(item->isChecked()) << item->text().toStdString();  // off by default
    item->trigger();
    EXPECT_TRUE(LookFlag(LevelLook, option)) << item->text().toStdString();
    EXPECT_TRUE(item->isChecked()) << item->text().toStdString();
    ASSERT_TRUE(WaitForFrames(2));  // frames go on with the switch on
    item->trigger();
    EXPECT_FALSE(LookFlag(LevelLook, option)) << item->text().toStdString();
    EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
  }
  form->FullLook1->trigger();
  EXPECT_TRUE(IsFullLook(LevelLook));
  EXPECT_TRUE(form->FullLook1->isChecked());
  for (const auto& [option, item] : form->LookItems)
    EXPECT_TRUE(item->isChecked()) << item->text().toStdString();
  ASSERT_TRUE(WaitForFrames(2));
  form->LookItems.front().second->trigger();  // one switch off: no longer the full look
  EXPECT_FALSE(form->FullLook1->isChecked());
  form->FullLook1->trigger();  // all on again, then all off
  form->FullLook1->trigger();
  EXPECT_EQ(LevelLook, TLevelLook{});
  for (const auto& [option, item] : form->LookItems)
    EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
}

// Curve Detail: one radio item checked, the default at start; a detail from the command line that
// the menu does not list checks none.
TEST_F(WindowTest, CurveDetailItemsSetTheDetailWithOneCheckMark) {
  const auto checked = [&] {
    std::vector<int> on;
    for (const auto& [quads, item] : form->CurveDetailItems)
      if (item->isChecked()) on.push_back(quads);
    return on;
  };
  EXPECT_EQ(checked(), std::vector<int>{4});
  for (const auto& [quads, item] : form->CurveDetailItems) {
    item->trigger();
    EXPECT_EQ(LevelLook.PatchSubdivisions, quads);
    EXPECT_EQ(checked(), std::vector<int>{quads});
    ASSERT_TRUE(WaitForFrames(1));
  }
  SetLevelLook(TLevelLook{.PatchSubdivisions = 5});
  emit form->LevelLook1->aboutToShow();
  EXPECT_TRUE(checked().empty());
  SetLevelLook({});
}

// The sandbox's switches from the Simulation menu and from their keys: the switch, its check mark
// and the status bar agree after either.
TEST_F(WindowTest, SimulationItemsAndKeysSwitchWithCheckMarksAndStatusBar) {
  TMainView* view = form->MainView();
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(form->SimulationField->text(), "Running x1");
  EXPECT_EQ(form->BodiesField->text(), "Bodies: 0 (0 thrown)");
  EXPECT_EQ(form->LevelField->text(), "No level");
  EXPECT_EQ(form->ThrowSpeedField->text(), "400 u/s");
  EXPECT_TRUE(form->TimeScale1[0]->isChecked());
  EXPECT_FALSE(form->Step1->isEnabled());

  form->Freeze1->trigger();
  EXPECT_TRUE(SimulationFrozen);
  EXPECT_TRUE(form->Freeze1->isChecked());
  EXPECT_TRUE(form->Step1->isEnabled());
  EXPECT_EQ(form->SimulationField->text(), "Frozen x1");
  form->TimeScale1[2]->trigger();
  EXPECT_EQ(SimulationTimeScale, 0.25f);
  EXPECT_FALSE(form->TimeScale1[0]->isChecked());

  // The keys: F runs again, M slows on to 1/8, V steady, 3 and + choose what and how fast T throws.
  for (const Qt::Key key : {Qt::Key_F, Qt::Key_M, Qt::Key_V, Qt::Key_3, Qt::Key_Equal})
    QTest::keyClick(view, key);
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_FALSE(SimulationFrozen);
  EXPECT_FALSE(form->Freeze1->isChecked());
  EXPECT_TRUE(form->TimeScale1[3]->isChecked());
  EXPECT_TRUE(form->SteadySpeed1->isChecked());
  EXPECT_EQ(form->SimulationField->text(), "Running x1/8 steady");
  EXPECT_EQ(form->ThrowKindField->currentText(), "pin");
  EXPECT_EQ(form->ThrowSpeedField->text(), "450 u/s");
  // The status bar's box chooses the kind too.
  form->ThrowKindField->activated(3);
  EXPECT_EQ(ThrowKind, TThrowKind::Crate);
  ResetSandboxControls();
}

TEST_F(WindowTest, F1ShowsTheHelpAndF12WritesAScreenshotItNames) {
  QTemporaryDir pictures;
  ASSERT_TRUE(pictures.isValid());
  qputenv("XDG_PICTURES_DIR", pictures.path().toUtf8());
  TMainView* view = form->MainView();
  ASSERT_TRUE(WaitForFrames(2));
  const QImage before = Screenshot();
  QTest::keyClick(view, Qt::Key_F1);
  ASSERT_TRUE(WaitForFrames(3));
  EXPECT_TRUE(ShowHelp);
  EXPECT_TRUE(form->Controls1->isChecked());
  // The overlay darkens the view's upper left behind its text.
  const QImage shown = Screenshot();
  const QPoint inside(200, 60);
  EXPECT_LT(shown.pixelColor(inside).value() + 40, before.pixelColor(inside).value());

  QTest::keyClick(view, Qt::Key_F12);
  ASSERT_TRUE(WaitForFrames(3));
  const QStringList files = QDir(pictures.path()).entryList({"kez_*.png"}, QDir::Files);
  ASSERT_EQ(files.size(), 1) << pictures.path().toStdString();
  EXPECT_TRUE(form->NoteField->text().contains(files[0])) << form->NoteField->text().toStdString();
  const QImage file(pictures.filePath(files[0]));
  EXPECT_EQ(file.size(), QSize(ViewWidth, ViewHeight));
  EXPECT_EQ(form->size(), QSize(870, 600));  // a long note does not widen the window
  EXPECT_EQ(file.pixelColor(file.width() - 10, file.height() - 10), QColor(40, 111, 162));

  QTest::keyClick(view, Qt::Key_F1);
  EXPECT_FALSE(ShowHelp);
  qunsetenv("XDG_PICTURES_DIR");
  ResetSandboxControls();
}

// The help names every item of the menu bar's menus (the Simulation submenu's items by their keys).
TEST_F(WindowTest, HelpNamesEveryMenuItem) {
  std::string help;
  for (const std::string& line : HelpLines()) help += line + "\n";
  for (QMenu* menu : {form->File1, form->Options1, form->Help1}) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      const std::string name = action->text().section('\t', 0, 0).toStdString();
      EXPECT_NE(help.find(name), std::string::npos) << menu->title().toStdString() << " > " << name;
    }
  }
}

TEST_F(WindowTest, DisabledViewStopsFramesAndCaption) {
  form->Disable3DView1->trigger();
  RunFor(50);
  const std::int64_t lastTick = HiResTimer->LastCount;
  const QString caption = form->windowTitle();
  RunFor(200);
  EXPECT_EQ(HiResTimer->LastCount, lastTick);
  EXPECT_EQ(form->windowTitle(), caption);
  // The last frame gave way to the panel's plain background.
  const QImage shot = Screenshot();
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2),
            form->Panel1->palette().color(QPalette::Window));
  form->Disable3DView1->trigger();
  EXPECT_TRUE(WaitForFrames(2));
}

TEST_F(WindowTest, ResizingTheWindowResizesTheView) {
  form->resize(700, 450);
  const qreal ratio = form->MainView()->devicePixelRatio();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ViewWidth == qRound(form->MainView()->width() * ratio); }, 2000));
  EXPECT_LT(ViewWidth, 700);
  EXPECT_EQ(ViewHeight, qRound(form->MainView()->height() * ratio));
  ASSERT_TRUE(WaitForFrames(2));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], ViewWidth);
  EXPECT_EQ(viewport[3], ViewHeight);
}

TEST_F(WindowTest, InVehicleWithoutVehicleIsUndoneAndNeverChecked) {
  form->InVehicle1->trigger();
  EXPECT_TRUE(InVehicle);
  EXPECT_TRUE(Camera->VehicleMode);
  EXPECT_FALSE(form->InVehicle1->isChecked());  // the check mark follows in the next idle pass
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_FALSE(InVehicle);
  EXPECT_FALSE(form->InVehicle1->isChecked());
}

TEST_F(WindowTest, LeftDragTurnsTheCameraAThirdOfADegreePerPixel) {
  TMainView* view = form->MainView();
  const float yaw = Camera->Yaw, pitch = Camera->Pitch;
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 200));
  QTest::mouseMove(view, QPoint(230, 215));
  QTest::mouseMove(view, QPoint(260, 221));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(260, 221));
  EXPECT_NEAR(Camera->Yaw - yaw, 60 / 3.0f, 1e-3);      // dragging right turns right
  EXPECT_NEAR(Camera->Pitch - pitch, 21 / 3.0f, 1e-3);  // dragging down looks down
  EXPECT_EQ(MouseMode, 0);

  // The right button does not look around.
  const float yawAfter = Camera->Yaw;
  QTest::mousePress(view, Qt::RightButton, {}, QPoint(200, 200));
  QTest::mouseMove(view, QPoint(290, 260));
  QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(290, 260));
  EXPECT_EQ(Camera->Yaw, yawAfter);
}

TEST_F(WindowTest, HeldWMovesTheCameraForward) {
  TMainView* view = form->MainView();
  const TVector3 start = Camera->Position;
  QTest::keyPress(view, Qt::Key_W);
  EXPECT_EQ(KeyState['W'], 1);
  EXPECT_TRUE(platform::GetAsyncKeyDown('W'));
  ASSERT_TRUE(WaitForFrames(5));
  RunFor(300);
  QTest::keyRelease(view, Qt::Key_W);
  EXPECT_EQ(KeyState['W'], 0);
  EXPECT_FALSE(platform::GetAsyncKeyDown('W'));
  const float yawRadians = Camera->Yaw * 3.14159265f / 180;
  const float dx = Camera->Position.x - start.x, dz = Camera->Position.z - start.z;
  const float forward = dx * std::sin(yawRadians) - dz * std::cos(yawRadians);
  // The physics body walks at 50 x the frame's displacement, so the distance shrinks as the frame
  // rate grows (a few units at the hundreds of frames per second a virtual screen gives).
  EXPECT_GT(forward, 1) << "moved (" << dx << ", " << dz << ")";
}

TEST_F(WindowTest, ScreenShowsClearColourAndFrameRateText) {
  ASSERT_TRUE(WaitForFrames(3));
  const QImage shot = Screenshot();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(40, 111, 162));
  EXPECT_EQ(shot.pixelColor(shot.width() - 10, shot.height() - 10), QColor(40, 111, 162));
  int white = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 80; ++x) white += shot.pixelColor(x, y) == QColor(255, 255, 255);
  EXPECT_GT(white, 40);  // "FPS: n" in the top-left corner
}

TEST_F(WindowTest, OpenDialogOffersBspFilesAndCancelChangesNothing) {
  QStringList filters;
  AnswerFileDialog([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    dialog.reject();
  });
  const TVector3 position = Camera->Position;
  form->Open1->trigger();
  EXPECT_EQ(filters, (QStringList{"BSP (*.bsp)", "Quake 3 archives (*.pk3)"}));
  EXPECT_FALSE(LevelLoaded);
  EXPECT_EQ(Camera->Position.x, position.x);
  EXPECT_TRUE(messages.Messages().empty());
  EXPECT_TRUE(WaitForFrames(2));
}

// Sets an environment variable for a scope and puts the previous value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QString& value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    previous_ = qgetenv(name);
    qputenv(name, QFile::encodeName(value));
  }
  ~ScopedEnv() { had_ ? qputenv(name_, previous_) : qunsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray previous_;
};

// The program writes no files: the open dialog keeps no history in the user's home. It starts in
// the program's folder.
TEST_F(WindowTest, OpenDialogWritesNothingInTheUsersHome) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ScopedEnv homeDir("HOME", home.path()), configDir("XDG_CONFIG_HOME", home.path() + "/.config");
  QString folder;
  for (int i = 0; i < 2; ++i) {
    AnswerFileDialog([&](QFileDialog& dialog) {
      folder = dialog.directory().absolutePath();
      dialog.reject();
    });
    form->Open1->trigger();
    EXPECT_EQ(folder.toStdString(),
              QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString());
  }
  QStringList written;
  for (QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
       it.hasNext();)
    written << it.next();
  EXPECT_TRUE(written.isEmpty()) << written.join(", ").toStdString();
}

// Keys held when the view loses the keyboard are let go: their key-ups go to whatever took the
// keyboard, so the player would walk on and the car steer on by itself.
TEST_F(WindowTest, KeysHeldWhenTheKeyboardLeavesTheViewAreReleased) {
  TMainView* view = form->MainView();
  QWidget other;  // another program's window, for the test's purpose
  other.resize(200, 100);
  const struct {
    const char* label;
    std::function<void()> takeKeyboard, giveBack;
  } cases[] = {
      {"a menu opens",
       [&] {
         QMenuBar* bar = form->menuBar();
         QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->File1->menuAction()).center());
         ASSERT_TRUE(QTest::qWaitFor([&] { return form->File1->isVisible(); }, 2000));
       },
       [&] { form->File1->close(); }},
      {"another window comes to the front",
       [&] {
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
       },
       [&] { other.hide(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    form->activateWindow();
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    for (Qt::Key key : {Qt::Key_W, Qt::Key_Left}) QTest::keyPress(view, key);
    ASSERT_EQ(KeyState['W'], 1);
    ASSERT_TRUE(platform::GetAsyncKeyDown(platform::VK_LEFT));
    c.takeKeyboard();
    EXPECT_EQ(KeyState['W'], 0);
    EXPECT_EQ(KeyState[platform::VK_LEFT], 0);
    EXPECT_FALSE(platform::GetAsyncKeyDown('W'));
    EXPECT_FALSE(platform::GetAsyncKeyDown(platform::VK_LEFT));
    c.giveBack();
    form->activateWindow();
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    // No key drives the camera: it coasts to a stop.
    EXPECT_TRUE(QTest::qWaitFor([] { return Camera->Velocity.x == 0 && Camera->Velocity.z == 0; }, 3000))
        << "still moving at (" << Camera->Velocity.x << ", " << Camera->Velocity.z << ")";
  }
}

TEST_F(WindowTest, KeysHeldWhenADialogOpensAreReleased) {
  QTest::keyPress(form->MainView(), Qt::Key_W);
  ASSERT_EQ(KeyState['W'], 1);
  int heldWhileOpen = -1;
  AnswerFileDialog([&](QFileDialog& dialog) {
    heldWhileOpen = KeyState['W'] + platform::GetAsyncKeyDown('W');
    dialog.reject();
  });
  form->Open1->trigger();
  EXPECT_EQ(heldWhileOpen, 0);
}

TEST_F(WindowTest, OpeningAFileThatIsNotALevelShowsAMessageAndGoesOn) {
  const std::string dir = QDir::tempPath().toStdString() + "/kez_window_open_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string notes = dir + "/notes.bsp", huge = dir + "/huge.bsp";
  std::ofstream(notes) << "These are notes, not a level.\n";
  std::ofstream{huge};
  std::filesystem::resize_file(huge, std::uint64_t{64} << 30);  // sparse: no disk space used
  const struct {
    std::string file;
    const char* mentions;
  } cases[] = {{notes, "is not a Quake 3 level"}, {huge, "is 64 GiB, far larger than any Quake 3 level"}};
  for (const auto& c : cases) {
    messages.Clear();
    AnswerFileDialog([&](QFileDialog& dialog) {
      // The user types the file's full name and presses Open.
      auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_TRUE(name);
      name->setText(QString::fromStdString(c.file));
      static_cast<QDialog&>(dialog).accept();   // QFileDialog::accept, through the public entry
      if (dialog.isVisible()) dialog.reject();  // refused: the test fails rather than waits
    });
    form->Open1->trigger();
    ASSERT_EQ(messages.Messages().size(), 1u) << c.file;
    EXPECT_NE(messages.Messages()[0].text.find(c.mentions), std::string::npos) << messages.Messages()[0].text;
    EXPECT_FALSE(LevelLoaded);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(WaitForFrames(2));
  }
  std::filesystem::remove_all(dir);
}

TEST_F(WindowTest, ExitClosesTheWindow) {
  form->Exit1->trigger();
  EXPECT_FALSE(form->isVisible());
}

TEST(WindowStartUp, MissingStartLevelShowsMapNotFoundAndEnds) {
  ShutdownEngine();
  platform::MessageCapture messages;
  TFrmMain& form = TestWindows::Open(TStartupOptions{.levelFile = "maps\\NoSuchLevel.bsp"});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_FALSE(form.FormCreate());
  ASSERT_FALSE(messages.Messages().empty());
  EXPECT_EQ(messages.Messages().back().text, "Map not found: maps\\NoSuchLevel.bsp");
}

// Opens a window on the default level (the Playground) and waits until it is shown and loaded;
// null, with the failure recorded, when either does not happen.
TFrmMain* OpenOnDefaultLevel() {
  TFrmMain& form = TestWindows::Open({});
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    ADD_FAILURE() << "the window was never shown";
    return nullptr;
  }
  if (!form.FormCreate()) {
    ADD_FAILURE() << "the default level did not load";
    return nullptr;
  }
  return &form;
}

TEST(WindowStartUp, DefaultLevelIsLoadedAndDrawn) {
  if (!QFileInfo::exists("maps/Playground.bsp")) GTEST_SKIP() << "the built Playground level is missing";
  ShutdownEngine();
  platform::MessageCapture messages;
  TFrmMain* opened = OpenOnDefaultLevel();
  ASSERT_NE(opened, nullptr);
  TFrmMain& form = *opened;
  EXPECT_TRUE(LevelLoaded);
  EXPECT_TRUE(messages.Messages().empty());
  ASSERT_TRUE(WaitForFrames(5));
  const QImage shot = form.MainView()->screen()->grabWindow(form.MainView()->winId()).toImage();
  int clear = 0;
  for (int y = 0; y < shot.height(); y += 8)
    for (int x = 0; x < shot.width(); x += 8) clear += shot.pixelColor(x, y) == QColor(40, 111, 162);
  EXPECT_LT(clear, (shot.width() / 8) * (shot.height() / 8) / 2) << "the level covers most of the view";
  ShutdownEngine();
}

// File/Open of an archive: the real file dialog, then the list of the archive's levels; the level
// picked opens textured from the archives of its folder.
TEST_F(WindowTest, OpeningAnArchiveListsItsLevelsAndOpensThePickedOne) {
  const std::string archive = std::string(kBaseOA) + "/pak1-maps.pk3";
  if (!QFileInfo::exists(QString::fromStdString(archive)))
    GTEST_SKIP() << "OpenArena's archives are not installed";
  AnswerFileDialog([&](QFileDialog& dialog) {
    dialog.selectNameFilter("Quake 3 archives (*.pk3)");
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    name->setText(QString::fromStdString(archive));
    static_cast<QDialog&>(dialog).accept();
    if (dialog.isVisible()) dialog.reject();
  });
  const auto listed = AnswerListDialog("oa_dm1.bsp");
  form->Open1->trigger();
  EXPECT_TRUE(messages.Messages().empty()) << messages.Messages().front().text;
  ASSERT_TRUE(LevelLoaded);
  ASSERT_GT(listed->size(), 10);
  EXPECT_TRUE(std::is_sorted(listed->begin(), listed->end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  }));
  EXPECT_TRUE(listed->contains("oa_dm1.bsp    (pak1-maps.pk3)"));
  EXPECT_EQ(Level.TextureCount, 44);
  int withImage = 0;
  for (const TTexture& t : Level.LevelTextures) withImage += t.Id != 0;
  EXPECT_GE(withImage, 36);  // as many as from the unpacked folder
  EXPECT_EQ(form->ContentNote->text().toStdString(),
            std::to_string(44 - withImage) + " of 44 textures have no image");
  EXPECT_TRUE(WaitForFrames(3));
  platform::UnmountContent();
}

// `kezplayground --base <baseoa> oa_dm1`: the level by name, from the archives.
TEST(WindowStartUp, BaseFolderAndLevelNameOpenTheLevelFromArchives) {
  if (!QFileInfo::exists(QString(kBaseOA) + "/pak0.pk3"))
    GTEST_SKIP() << "OpenArena's archives are not installed";
  ResetGlobals();
  platform::MessageCapture messages;
  TFrmMain& form = TestWindows::Open(TStartupOptions{
      .levelFile = "oa_dm1", .searchForLevel = true, .baseFolder = kBaseOA, .gameFolder = ""});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(form.FormCreate());
  EXPECT_TRUE(messages.Messages().empty()) << messages.Messages().front().text;
  ASSERT_TRUE(LevelLoaded);
  EXPECT_EQ(Level.TextureCount, 44);
  EXPECT_FALSE(form.ContentNote->text().isEmpty());
  ASSERT_TRUE(WaitForFrames(3));
  ResetGlobals();
  platform::UnmountContent();
}

// On the Playground: T throws a crate ahead, the right button grabs it where the pointer is and
// drags it to the right, the wheel pushes it away, letting go drops it; Delete takes it away.
TEST(WindowSandbox, ThrowGrabDragAndRemoveWithKeysAndMouse) {
  if (!QFileInfo::exists("maps/Playground.bsp")) GTEST_SKIP() << "the built Playground level is missing";
  ResetGlobals();
  platform::MessageCapture messages;
  TFrmMain* opened = OpenOnDefaultLevel();
  ASSERT_NE(opened, nullptr);
  TFrmMain& form = *opened;
  TMainView* view = form.MainView();
  view->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  EXPECT_EQ(form.LevelField->text(), "Playground.bsp");
  QTest::keyClick(view, Qt::Key_4);                                  // crate
  for (int i = 0; i < 7; ++i) QTest::keyClick(view, Qt::Key_Minus);  // 400 - 7 x 50 = 50 units/s
  QTest::keyClick(view, Qt::Key_T);
  ASSERT_EQ(ThrownBodies().size(), 1u);
  ASSERT_TRUE(WaitForFrames(3));
  const QPoint middle(view->width() / 2, view->height() / 2);
  QTest::mousePress(view, Qt::RightButton, {}, middle);
  EXPECT_TRUE(Grabbing());
  const float x0 = ThrownBodies()[0]->Matrix[12];
  QTest::mouseMove(view, middle + QPoint(150, 0));
  QWheelEvent wheel(QPointF(middle + QPoint(150, 0)), view->mapToGlobal(QPointF(middle + QPoint(150, 0))), {},
                    {0, 240}, Qt::RightButton, {}, Qt::NoScrollPhase, false);
  const float before = GrabDistance();
  QCoreApplication::sendEvent(view, &wheel);
  EXPECT_GT(GrabDistance(), before);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ThrownBodies()[0]->Matrix[12] > x0 + 8; }, 5000))
      << "the crate did not follow the pointer to the right: x " << x0 << " -> "
      << ThrownBodies()[0]->Matrix[12] << ", held point " << PickedPoint().x << " " << PickedPoint().y << " "
      << PickedPoint().z << ", target " << PickTarget().x << " " << PickTarget().y << " " << PickTarget().z;
  QTest::mouseRelease(view, Qt::RightButton, {}, middle + QPoint(150, 0));
  EXPECT_FALSE(Grabbing());
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.BodiesField->text().contains("(1 thrown)"); }, 2000));
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_TRUE(ThrownBodies().empty());
  EXPECT_TRUE(messages.Messages().empty());
  ResetSandboxControls();
  ResetGlobals();
}

TEST(MessageBoxQt, ShowsCaptionTextAndOk) {
  auto previous = platform::SetMessageHandler({});
  platform::qt::InstallMessageBoxHandler();
  QString title, text;
  QMessageBox::StandardButtons buttons;
  QTimer::singleShot(200, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      buttons = box->standardButtons();
      box->button(QMessageBox::Ok)->click();
    }
  });
  platform::ShowMessage("Map not found: maps\\Playground.bsp", "Error");
  platform::SetMessageHandler(std::move(previous));
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(text, "Map not found: maps\\Playground.bsp");
  EXPECT_EQ(buttons, QMessageBox::Ok);
}

TEST(ApplicationQt, AnExceptionInAnEventStopsThereWithAMessage) {
  platform::MessageCapture messages;
  bool later = false;
  QTimer::singleShot(0, [] { throw std::runtime_error("the slot failed"); });
  QTimer::singleShot(0, [] { throw 42; });
  QTimer::singleShot(50, [&] { later = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 5000)) << "the event loop went on";
  ASSERT_EQ(messages.Messages().size(), 2u);
  EXPECT_EQ(messages.Messages()[0].caption, "Error");
  EXPECT_NE(messages.Messages()[0].text.find("the slot failed"), std::string::npos)
      << messages.Messages()[0].text;
  EXPECT_NE(messages.Messages()[1].text.find("unknown error"), std::string::npos)
      << messages.Messages()[1].text;
}

TEST(KeyboardQt, QtKeysMapToVirtualKeyCodes) {
  struct Case {
    int qtKey;
    bool keypad;
    int virtualKey;
  };
  const Case cases[] = {
      {Qt::Key_A, false, 0x41},      {Qt::Key_W, false, 0x57},       {Qt::Key_Z, false, 0x5A},
      {Qt::Key_0, false, 0x30},      {Qt::Key_9, false, 0x39},       {Qt::Key_5, true, 0x65},
      {Qt::Key_Shift, false, 0x10},  {Qt::Key_Control, false, 0x11}, {Qt::Key_Space, false, 0x20},
      {Qt::Key_Return, false, 0x0D}, {Qt::Key_Enter, true, 0x0D},    {Qt::Key_Escape, false, 0x1B},
      {Qt::Key_Left, false, 0x25},   {Qt::Key_Up, false, 0x26},      {Qt::Key_Right, false, 0x27},
      {Qt::Key_Down, false, 0x28},   {Qt::Key_F1, false, 0x70},      {Qt::Key_F12, false, 0x7B},
      {Qt::Key_Exclam, false, 0x31}, {Qt::Key_Plus, true, 0x6B},     {Qt::Key_unknown, false, -1},
      {Qt::Key_VolumeUp, false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::qt::VirtualKeyFromQtKey(c.qtKey, c.keypad), c.virtualKey) << std::hex << c.qtKey;
}

TEST(KeyboardQt, AutoRepeatGivesKeyDownsWithoutKeyUps) {
  platform::ClearAsyncKeyState();
  std::vector<std::pair<int, bool>> engine;
  platform::qt::KeyEventRouter router([&](int key, bool down) { engine.emplace_back(key, down); });
  auto event = [](QEvent::Type type, int key, bool repeat, quint32 scanCode = 0,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return QKeyEvent(type, key, modifiers, scanCode, 0, 0, QString(), repeat);
  };
  // Held W: one press, two auto-repeat release/press pairs, one release.
  router.KeyPress(event(QEvent::KeyPress, Qt::Key_W, false));
  for (int i = 0; i < 2; ++i) {
    router.KeyRelease(event(QEvent::KeyRelease, Qt::Key_W, true));
    EXPECT_TRUE(platform::GetAsyncKeyDown('W'));
    router.KeyPress(event(QEvent::KeyPress, Qt::Key_W, true));
  }
  router.KeyRelease(event(QEvent::KeyRelease, Qt::Key_W, false));
  EXPECT_FALSE(platform::GetAsyncKeyDown('W'));
  const std::vector<std::pair<int, bool>> expected{{'W', true}, {'W', true}, {'W', true}, {'W', false}};
  EXPECT_EQ(engine, expected);

  // "1" pressed, then Shift turns its release into "!": the key-up still belongs to "1".
  engine.clear();
  router.KeyPress(event(QEvent::KeyPress, Qt::Key_1, false, 10));
  router.KeyRelease(event(QEvent::KeyRelease, Qt::Key_Exclam, false, 10, Qt::ShiftModifier));
  EXPECT_EQ(engine, (std::vector<std::pair<int, bool>>{{'1', true}, {'1', false}}));
  EXPECT_FALSE(platform::GetAsyncKeyDown('1'));

  // Keys without a code are left to the toolkit.
  EXPECT_FALSE(router.KeyPress(event(QEvent::KeyPress, Qt::Key_VolumeUp, false)));

  // The keyboard went elsewhere: a key-up for each key still held (in code order), none twice.
  engine.clear();
  router.KeyPress(event(QEvent::KeyPress, Qt::Key_W, false, 25));
  router.KeyPress(event(QEvent::KeyPress, Qt::Key_Left, false, 113));
  router.ReleaseAll();
  router.ReleaseAll();
  EXPECT_EQ(engine,
            (std::vector<std::pair<int, bool>>{{'W', true}, {0x25, true}, {0x25, false}, {'W', false}}));
  EXPECT_FALSE(platform::GetAsyncKeyDown('W'));
  EXPECT_FALSE(platform::GetAsyncKeyDown(0x25));
}

}  // namespace
