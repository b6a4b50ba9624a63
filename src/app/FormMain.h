// The main window: menus, status bar and the 3D view, start-up of the engine, the idle-driven
// frame loop, and the routing of mouse, key and menu events to the engine.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Kez_Startup.h"
#include "level/LevelLook.h"
#include "platform/qt/KeyboardQt.h"

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QOpenGLContext;
class QStatusBar;
class TFrmMain;

// The 3D view: a native GL window (drawn straight to the screen, no composition) that forwards
// its mouse and key events to the form.
class TMainView : public QWindow {
 public:
  explicit TMainView(TFrmMain& form);

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TFrmMain& form_;
};

class TFrmMain : public QMainWindow {
 public:
  explicit TFrmMain(TStartupOptions options = {});
  ~TFrmMain() override;

  // Start-up, once the window is shown: caption, GL context on the 3D view, engine start-up, frame
  // loop. False when the program must end (its start level did not load).
  bool FormCreate();

  // " Kez Engine v1.3", with " [file name]" when fileName is not empty.
  void SetCaption(const std::string& fileName);
  // Shows the Options menu and the cross-hair cursor over the 3D view.
  void SetIsEditable();
  // One pass of the frame loop: a frame while the 3D view is enabled, then menu state and caption.
  void Idle();
  // The 3D view changed size (logical pixels).
  void MainViewResize();
  void Open1Click();
  void Exit1Click();
  // Help/About: the version, the libraries and where the controls are listed.
  void About1Click();

  // Key events from the form or the 3D view; true when the key was handled.
  bool RouteKeyPress(QKeyEvent& event);
  bool RouteKeyRelease(QKeyEvent& event);
  // The keyboard went elsewhere (a menu, a dialog, another program): every held key is released,
  // for the engine and for the asynchronous key state, since their key-ups will not come here.
  void KeyboardLost();
  // The view was exposed (shown or uncovered).
  void MainViewExposed();

  TMainView* MainView() const { return mainView_; }
  bool IsGLReady() const;

  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* Options1 = nullptr;
  QAction* ShowNewtonCollision1 = nullptr;
  QAction* Disable3DView1 = nullptr;
  QAction* InVehicle1 = nullptr;
  QAction* VisibilityCulling1 = nullptr;
  // Options > Simulation, the sandbox's switches and commands with their keys.
  QMenu* Simulation1 = nullptr;
  QAction* Freeze1 = nullptr;
  QAction* Step1 = nullptr;
  QAction* TimeScale1[4] = {};  // 1, 1/2, 1/4, 1/8
  QAction* SteadySpeed1 = nullptr;
  QAction* RemoveThrown1 = nullptr;
  QAction* PutBack1 = nullptr;
  QMenu* LevelLook1 = nullptr;  // one checkable item per look switch, then Full Look
  std::vector<std::pair<TLookOption, QAction*>> LookItems;
  QAction* FullLook1 = nullptr;
  QMenu* CurveDetail1 = nullptr;  // radio items: quads along each side of a curved patch
  std::vector<std::pair<int, QAction*>> CurveDetailItems;
  QMenu* Help1 = nullptr;
  QAction* Controls1 = nullptr;
  QAction* About1 = nullptr;
  QFrame* Panel1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  // Status bar fields: level name, bodies, simulation state, what T throws and how fast, notes.
  QLabel* LevelField = nullptr;
  QLabel* BodiesField = nullptr;
  QLabel* SimulationField = nullptr;
  QComboBox* ThrowKindField = nullptr;
  QLabel* ThrowSpeedField = nullptr;
  QLabel* NoteField = nullptr;
  QLabel* ContentNote = nullptr;  // "12 of 44 textures have no image" for the open level

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void CreateMenus();
  void CreateSimulationMenu();
  void CreateStatusFields();
  // Check marks and status fields after a frame or a command, set only where they changed.
  void UpdateSandboxState();
  void CreateLevelLookMenu();
  // The Level Look check marks from the running look.
  void UpdateLookChecks();
  // Creates the GL context on the 3D view and runs the engine's GL start-up; false on failure.
  bool InitView();
  bool MakeCurrent();
  // Frames run only while GL is ready, the 3D view is enabled and visible.
  void UpdateIdleTimer();
  // Presents the frame the last RenderFrame left pending, or forgets it when the view is hidden.
  void PresentLastFrame();
  // Fills the 3D view with the panel's plain background (the view was switched off).
  void PaintBackground();
  int PixelWidth() const;
  int PixelHeight() const;
  // The level the user picks from the levels inside archive (readable name), with the archive's
  // folder mounted as the base folder; "" when there is none or the user cancelled.
  std::string ChooseLevelInArchive(const std::string& archive);
  void UpdateContentNote();

  TStartupOptions options_;
  bool started_ = false;  // start-up finished: frames may run
  TMainView* mainView_ = nullptr;
  std::unique_ptr<QOpenGLContext> context_;
  QTimer idleTimer_;
  platform::qt::KeyEventRouter keys_;
  std::string levelFile_;  // the level shown, as it was opened
  int noteSerial_ = 0;     // the sandbox note last shown
};
