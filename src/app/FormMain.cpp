// The main window and its event routing.
#include "app/FormMain.h"

#include <GL/gl.h>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QExposeEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "app/Kez_Engine.h"
#include "app/SandboxControls.h"
#include "app/ThreeDView_Engine.h"
#include "level/LevelContent.h"
#include "level/Q3BSP.h"
#include "level/Q3BSPVisibility.h"
#include "physics/NewtonRayCast.h"
#include "physics/SimulationClock.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"
#include "platform/GLSwap.h"
#include "platform/MessageBox.h"
#include "platform/qt/FileDialogQt.h"
#include "platform/qt/ListDialogQt.h"
#include "platform/qt/SurfaceFormatQt.h"

namespace {

// Only the three buttons the engine knows are mapped; any other button gives nullopt, and its
// press and release never reach the engine.
std::optional<TMouseButton> EngineButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return TMouseButton::Left;
    case Qt::RightButton:
      return TMouseButton::Right;
    case Qt::MiddleButton:
      return TMouseButton::Middle;
    default:
      return std::nullopt;
  }
}

// To the nearest pixel, halves away from zero on both sides of the window's corner.
int Rounded(double v) { return static_cast<int>(std::lround(v)); }

// The start-up sizes in logical pixels: the window (the part the program draws) and the 3D view.
constexpr QSize kWindowSize(870, 600);
// Used only to size the panel margins in the TFrmMain constructor.
constexpr QSize kViewSize(860, 533);

}  // namespace

// The surface type and format are set before InitView calls create(), with the same format as the
// context, so that the context can be made current on this window.
TMainView::TMainView(TFrmMain& form) : form_(form) {
  setSurfaceType(QSurface::OpenGLSurface);
  setFormat(platform::qt::ViewSurfaceFormat());
}

// The form decides whether to paint the background and whether the idle timer runs.
void TMainView::exposeEvent(QExposeEvent*) { form_.MainViewExposed(); }

void TMainView::resizeEvent(QResizeEvent*) { form_.MainViewResize(); }

// Positions come in logical pixels as doubles and are rounded to whole pixels for the engine.
void TMainView::mousePressEvent(QMouseEvent* event) {
  if (auto button = EngineButton(event->button()))
    MainViewMouseDown(*button, Rounded(event->position().x()), Rounded(event->position().y()));
}

// Moves are passed on whether or not a button is held.
void TMainView::mouseMoveEvent(QMouseEvent* event) {
  MainViewMouseMove(Rounded(event->position().x()), Rounded(event->position().y()));
}

void TMainView::mouseReleaseEvent(QMouseEvent* event) {
  if (auto button = EngineButton(event->button()))
    MainViewMouseUp(*button, Rounded(event->position().x()), Rounded(event->position().y()));
  // The cross cursor is restored after every release, including buttons the engine ignores.
  setCursor(Qt::CrossCursor);
}

// A key the router does not take goes on to QWindow's default handling.
void TMainView::keyPressEvent(QKeyEvent* event) {
  if (!form_.RouteKeyPress(*event)) QWindow::keyPressEvent(event);
}

void TMainView::keyReleaseEvent(QKeyEvent* event) {
  if (!form_.RouteKeyRelease(*event)) QWindow::keyReleaseEvent(event);
}

// The remainder lives in a static, so it carries over from event to event and is shared by every
// view. Example: three events of 40 add up to one notch on the third; 200 gives one notch and
// keeps 80; -50 gives 0 notches, because integer division truncates toward zero.
void TMainView::wheelEvent(QWheelEvent* event) {
  // One notch is 120 eighths of a degree; finer wheels add up to notches.
  static int eighths = 0;
  eighths += event->angleDelta().y();
  const int notches = eighths / 120;
  eighths -= notches * 120;
  if (notches != 0) MainViewMouseWheel(notches);
}

// The keys held now are released, since their key-ups will go to the dialog and never reach the
// view.
bool TMainView::event(QEvent* event) {
  // A modal dialog blocks the view: its key events, key-ups included, go to the dialog.
  if (event->type() == QEvent::WindowBlocked) form_.KeyboardLost();
  return QWindow::event(event);
}

// The key tracker reports each press and release through FormKeyDown or FormKeyUp. The window is
// centred on the primary screen only when one exists.
TFrmMain::TFrmMain(TStartupOptions options)
    : options_(std::move(options)),
      keys_([](int key, bool down) { down ? FormKeyDown(key) : FormKeyUp(key); }) {
  resize(kWindowSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  CreateMenus();

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* layout = new QVBoxLayout(Panel1);
  mainView_ = new TMainView(*this);
  // The QWindow is embedded in a widget; StrongFocus on the container lets both a click and the
  // Tab key give the keyboard to the view.
  QWidget* container = QWidget::createWindowContainer(mainView_, Panel1);
  container->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(container);
  setCentralWidget(Panel1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setFixedHeight(19);
  auto* panel = new QLabel(StatusBar1);
  panel->setFixedWidth(100);
  StatusBar1->addWidget(panel);
  setStatusBar(StatusBar1);
  CreateStatusFields();
  levelFile_ = options_.levelFile;

  // The view starts at its start-up size inside the start-up window: the panel's margin takes up
  // what the menu bar, the status bar and the bevel leave over, and keeps its size when the
  // window is resized.
  const int panelHeight = kWindowSize.height() - menuBar()->sizeHint().height() - StatusBar1->height();
  // The bevel is on both sides, so twice its width is taken from each direction.
  const int frame = 2 * Panel1->frameWidth();  // the layout works inside the bevel
  // Example: 870 - 860 - 4 leaves 6, so the margins are 3 and 3; with an odd value the extra pixel
  // goes to the right or bottom margin. The max keeps the margins from going negative when the
  // bars take more room.
  const int across = std::max(kWindowSize.width() - kViewSize.width() - frame, 0);
  const int down = std::max(panelHeight - kViewSize.height() - frame, 0);
  layout->setContentsMargins(across / 2, down / 2, across - across / 2, down - down / 2);

  // An interval of 0 fires whenever the event loop is idle, so frames are drawn as fast as the
  // loop allows.
  idleTimer_.setInterval(0);
  connect(&idleTimer_, &QTimer::timeout, this, [this] { Idle(); });

  // The key-up of a key released while another window has the keyboard never comes here: keys
  // are let go when the keyboard leaves this window and its view for another program's window.
  // An open menu (below) or a dialog (the view is blocked) takes it without a change of focus.
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
    // A null focus (another program is active) or any other window of this program counts as
    // losing the keyboard.
    if (focus != mainView_ && focus != windowHandle()) KeyboardLost();
  });
  for (QMenu* menu : {File1, Options1, Help1})
    connect(menu, &QMenu::aboutToShow, this, [this] { KeyboardLost(); });
}

// The timer is stopped first so that Idle cannot draw while the engine shuts down.
TFrmMain::~TFrmMain() {
  idleTimer_.stop();
  // The engine session ends with the window, in its context (the context goes with the window);
  // this also leaves GLReady false.
  MakeCurrent();
  ShutdownEngine();
  // The hook was registered with this as its key, so only this window's hook is removed.
  platform::ClearSwapBuffersHook(this);
}

void TFrmMain::CreateMenus() {
  File1 = menuBar()->addMenu("File");
  Open1 = File1->addAction("Open");
  Exit1 = File1->addAction("Exit");
  File1->addSeparator();  // N2
  connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
  connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });

  Options1 = menuBar()->addMenu("Options");
  Options1->menuAction()->setVisible(false);  // until SetIsEditable
  ShowNewtonCollision1 = Options1->addAction("Show Newton Collision");
  Options1->addSeparator();  // N1
  Disable3DView1 = Options1->addAction("Disable 3D View");
  InVehicle1 = Options1->addAction("In Vehicle");
  VisibilityCulling1 = Options1->addAction("Visibility Culling");
  for (QAction* item : {ShowNewtonCollision1, Disable3DView1, InVehicle1, VisibilityCulling1})
    item->setCheckable(true);
  VisibilityCulling1->setChecked(VisibilityCulling);  // --culling may have switched it on
  // Only the world faces the view can show are drawn; the picture stays the same.
  connect(VisibilityCulling1, &QAction::triggered, this, [](bool checked) { VisibilityCulling = checked; });
  // The click toggles the engine flag; the check mark is then set from that flag, so it shows the
  // engine's state rather than Qt's own toggle.
  connect(ShowNewtonCollision1, &QAction::triggered, this, [this] {
    ShowNewtonCollision1Click();
    ShowNewtonCollision1->setChecked(ShowNewtonCollision);
  });
  // Switching the view off paints the background once, and UpdateIdleTimer then stops the timer.
  connect(Disable3DView1, &QAction::triggered, this, [this] {
    Disable3DView1Click();
    Disable3DView1->setChecked(!View3DEnabled);
    if (!View3DEnabled) PaintBackground();
    UpdateIdleTimer();
  });
  connect(InVehicle1, &QAction::triggered, this, [this](bool checked) {
    // The check mark follows InVehicle in the next idle pass, not the click.
    InVehicle1->setChecked(!checked);
    InVehicle1Click();
  });

  // Both submenus go into Options1 after its own items, so they must be built after Options1 and
  // before Help1.
  CreateLevelLookMenu();
  CreateSimulationMenu();

  Help1 = menuBar()->addMenu("Help");
  Controls1 = Help1->addAction("Controls\tF1");
  Controls1->setCheckable(true);
  // The check is set afterwards from ShowHelp by UpdateSandboxState.
  connect(Controls1, &QAction::triggered, this, [this] {
    HelpClick();
    UpdateSandboxState();
  });
  About1 = Help1->addAction("About");
  connect(About1, &QAction::triggered, this, [this] { About1Click(); });
}

void TFrmMain::CreateSimulationMenu() {
  // The keys in the items are shown, not bound: the view passes keys to the engine itself.
  Options1->addSeparator();
  Simulation1 = Options1->addMenu("Simulation");
  Freeze1 = Simulation1->addAction("Freeze\tF");
  Freeze1->setCheckable(true);
  Step1 = Simulation1->addAction("Single Step\tN");
  Simulation1->addSeparator();
  // A QActionGroup is exclusive by default, so exactly one time scale is checked once any is.
  auto* scales = new QActionGroup(this);
  const char* const names[] = {"Full Speed\tM", "Slow Motion 1/2\tM", "Slow Motion 1/4\tM",
                               "Slow Motion 1/8\tM"};
  // Reads four entries from TimeScale1 and SimulationTimeScales, one per name.
  for (int i = 0; i < 4; ++i) {
    TimeScale1[i] = Simulation1->addAction(names[i]);
    TimeScale1[i]->setCheckable(true);
    scales->addAction(TimeScale1[i]);
    const float scale = SimulationTimeScales[i];
    connect(TimeScale1[i], &QAction::triggered, this, [this, scale] {
      SetTimeScale(scale);
      UpdateSandboxState();
    });
  }
  Simulation1->addSeparator();
  SteadySpeed1 = Simulation1->addAction("Steady Speed\tV");
  SteadySpeed1->setCheckable(true);
  Simulation1->addSeparator();
  RemoveThrown1 = Simulation1->addAction("Remove Thrown Bodies\tDelete");
  PutBack1 = Simulation1->addAction("Put Objects Back\tHome");
  const std::pair<QAction*, void (*)()> commands[] = {{Freeze1, FreezeClick},
                                                      {Step1, StepClick},
                                                      {SteadySpeed1, SteadySpeedClick},
                                                      {RemoveThrown1, RemoveThrownClick},
                                                      {PutBack1, PutBackClick}};
  for (const auto& [item, command] : commands)
    connect(item, &QAction::triggered, this, [this, command = command] {
      command();
      UpdateSandboxState();
    });
}

void TFrmMain::CreateStatusFields() {
  // A width of 0 leaves the label free to size itself; fields appear left to right in the order
  // they are added.
  auto field = [this](int width) {
    auto* label = new QLabel(StatusBar1);
    if (width > 0) label->setFixedWidth(width);
    StatusBar1->addWidget(label);
    return label;
  };
  LevelField = field(140);
  BodiesField = field(110);
  SimulationField = field(130);
  ThrowKindField = new QComboBox(StatusBar1);
  // The item index equals the TThrowKind value, 0 up to ThrowKindCount - 1; the activated slot and
  // UpdateSandboxState both depend on this.
  for (int i = 0; i < ThrowKindCount; ++i) ThrowKindField->addItem(ThrowKindName(static_cast<TThrowKind>(i)));
  // Keys stay with the view: the box is for the mouse.
  ThrowKindField->setFocusPolicy(Qt::NoFocus);
  ThrowKindField->setToolTip("What T throws (keys 1 to 4)");
  StatusBar1->addWidget(ThrowKindField);
  connect(ThrowKindField, &QComboBox::activated, this,
          [](int index) { SelectThrowKind(static_cast<TThrowKind>(index)); });
  ThrowSpeedField = field(70);
  // "12 of 44 textures have no image" for the open level.
  ContentNote = field(0);
  ContentNote->setObjectName("contentNote");
  NoteField = field(0);
  // A long note (a screenshot's path) is cut off, never widens the window.
  NoteField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // With no size grip, the last field can stretch to the window's edge.
  StatusBar1->setSizeGripEnabled(false);
}

// Runs in every idle pass; the helpers change a widget only when its value differs, so an
// unchanged status does not set anything again.
void TFrmMain::UpdateSandboxState() {
  auto check = [](QAction* item, bool on) {
    if (item->isChecked() != on) item->setChecked(on);
  };
  auto text = [](QLabel* label, const std::string& value) {
    const QString s = QString::fromStdString(value);
    if (label->text() != s) label->setText(s);
  };
  check(Freeze1, SimulationFrozen);
  Step1->setEnabled(SimulationFrozen);
  // The comparison is exact float equality with the table, so a scale that is not in the table
  // leaves all four items unchecked.
  for (int i = 0; i < 4; ++i) check(TimeScale1[i], SimulationTimeScale == SimulationTimeScales[i]);
  check(SteadySpeed1, SteadySpeed);
  check(Controls1, ShowHelp);
  const TSandboxStatus status = SandboxStatus();
  text(LevelField, levelFile_.empty() ? std::string("No level") : platform::FileNameOf(levelFile_));
  text(BodiesField,
       "Bodies: " + std::to_string(status.bodies) + " (" + std::to_string(status.thrown) + " thrown)");
  text(SimulationField, status.simulation);
  if (ThrowKindField->currentIndex() != static_cast<int>(ThrowKind))
    ThrowKindField->setCurrentIndex(static_cast<int>(ThrowKind));
  text(ThrowSpeedField, std::to_string(static_cast<int>(ThrowSpeed)) + " u/s");
  // Comparing the serial, not the text, means the note string is fetched only when a new note has
  // been posted.
  if (SandboxNoteSerial() != noteSerial_) {
    noteSerial_ = SandboxNoteSerial();
    NoteField->setText(QString::fromStdString(SandboxNote()));
  }
}

// LookItems and CurveDetailItems pair each option with its item so that UpdateLookChecks can set
// every mark from LevelLook.
void TFrmMain::CreateLevelLookMenu() {
  Options1->addSeparator();
  LevelLook1 = Options1->addMenu("Level Look");
  for (const TLookOptionName& name : LookOptionNames()) {
    QAction* item = LevelLook1->addAction(name.MenuText);
    item->setCheckable(true);
    const TLookOption option = name.Option;
    connect(item, &QAction::triggered, this, [this, option] {
      LevelLookClick(option);
      UpdateLookChecks();
    });
    LookItems.emplace_back(option, item);
  }
  LevelLook1->addSeparator();
  FullLook1 = LevelLook1->addAction("Full Look");
  FullLook1->setCheckable(true);
  connect(FullLook1, &QAction::triggered, this, [this] {
    FullLookClick();
    UpdateLookChecks();
  });
  // How finely curved patches are cut; a detail given on the command line that is not listed leaves
  // every item unchecked.
  LevelLook1->addSeparator();
  CurveDetail1 = LevelLook1->addMenu("Curve Detail");
  auto* details = new QActionGroup(this);
  // ExclusiveOptional allows at most one checked item and also allows none, which an unlisted
  // detail needs.
  details->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  const std::pair<int, const char*> choices[] = {
      {2, "Coarse (2)"}, {4, "Default (4)"}, {8, "Fine (8)"}, {16, "Finest (16)"}};
  for (const auto& [quads, text] : choices) {
    QAction* item = CurveDetail1->addAction(text);
    item->setCheckable(true);
    details->addAction(item);
    connect(item, &QAction::triggered, this, [this, quads = quads] {
      CurveDetailClick(quads);
      UpdateLookChecks();
    });
    CurveDetailItems.emplace_back(quads, item);
  }
  // The marks are refreshed whenever the submenu opens, because LevelLook may have changed since;
  // opening it also releases the keys, as opening the top-level menus does.
  connect(LevelLook1, &QMenu::aboutToShow, this, [this] {
    KeyboardLost();
    UpdateLookChecks();
  });
  UpdateLookChecks();
}

// Every mark is set from LevelLook, which overrides Qt's own toggling. Example: a detail of 6
// given on the command line leaves all four detail items unchecked.
void TFrmMain::UpdateLookChecks() {
  for (const auto& [option, item] : LookItems) item->setChecked(LookFlag(LevelLook, option));
  FullLook1->setChecked(IsFullLook(LevelLook));
  for (const auto& [quads, item] : CurveDetailItems) item->setChecked(LevelLook.PatchSubdivisions == quads);
}

// Returns false only when the engine cannot be created. A GL failure has already shown its message
// and still leaves the window open, without an engine. started_ is set before UpdateIdleTimer so
// the timer can start.
bool TFrmMain::FormCreate() {
  SetCaption("");
  ViewWidth = PixelWidth();
  ViewHeight = PixelHeight();
  // An archive on the command line (a file manager opening a .pk3): its levels to pick from; none
  // picked starts on the default level.
  if (platform::MatchesMask(options_.levelFile, "*.pk3")) {
    const std::string level = ChooseLevelInArchive(options_.levelFile);
    // Cancelling the choice falls back to the default level of TStartupOptions.
    options_.levelFile = level.empty() ? TStartupOptions{}.levelFile : level;
    // A level has now been chosen explicitly, so no search for one is made.
    options_.searchForLevel = false;
    levelFile_ = options_.levelFile;
  }
  const bool glReady = InitView();
  if (glReady && !CreateEngine(options_)) return false;
  UpdateContentNote();
  SetIsEditable();
  mainView_->requestActivate();
  started_ = true;
  UpdateIdleTimer();
  return true;
}

bool TFrmMain::InitView() {
  // create() gives the native window that makeCurrent needs.
  mainView_->create();
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(platform::qt::ViewSurfaceFormat());
  if (!context_->create()) {
    platform::ShowMessage("Cannot create an OpenGL context for the 3D view", "Error");
    return false;
  }
  // Desktop GL is required because the engine draws in immediate mode with glBegin and glEnd.
  if (context_->isOpenGLES()) {
    platform::ShowMessage("The 3D view needs desktop OpenGL, but only OpenGL ES is available", "Error");
    return false;
  }
  if (!MakeCurrent()) {
    platform::ShowMessage("Cannot make the OpenGL context of the 3D view current", "Error");
    return false;
  }
  // The hook is keyed by this and removed in the destructor.
  platform::SetSwapBuffersHook([this] { context_->swapBuffers(mainView_); }, this);
  // Calls the engine's InitView with the size in device pixels; its result is what is returned.
  return ::InitView(PixelWidth(), PixelHeight());
}

// False when no context exists, which happens when InitView failed early. The makeCurrent call is
// skipped when the context is already current on this view.
bool TFrmMain::MakeCurrent() {
  if (!context_) return false;
  if (QOpenGLContext::currentContext() == context_.get() && context_->surface() == mainView_) return true;
  return context_->makeCurrent(mainView_);
}

bool TFrmMain::IsGLReady() const { return GLReady; }

void TFrmMain::SetCaption(const std::string& fileName) {
  setWindowTitle(QString::fromStdString(BaseCaption(fileName)));
}

void TFrmMain::SetIsEditable() {
  Options1->menuAction()->setVisible(true);
  mainView_->setCursor(Qt::CrossCursor);
}

void TFrmMain::Idle() {
  if (!View3DEnabled) {
    UpdateIdleTimer();  // sleep until the view is switched on again
    return;
  }
  // When the view is exposed but the context cannot be made current, UpdateIdleTimer keeps the
  // timer running, so the next tick tries again.
  if (!mainView_->isExposed() || !MakeCurrent()) {
    UpdateIdleTimer();
    return;
  }
  RenderFrame();
  if (InVehicle1->isChecked() != InVehicle) InVehicle1->setChecked(InVehicle);
  UpdateSandboxState();
  // The frame rate shows as 0 until HiResTimer has been created.
  setWindowTitle(QString::fromStdString(FrameCaption(HiResTimer ? HiResTimer->FramesPerSecond() : 0)));
}

// This is where the decision to start or stop the timer is made, and stopping it presents the last
// frame so that none is left pending.
void TFrmMain::UpdateIdleTimer() {
  const bool run = started_ && GLReady && View3DEnabled && mainView_->isExposed();
  if (run && !idleTimer_.isActive()) {
    idleTimer_.start();
  } else if (!run && idleTimer_.isActive()) {
    idleTimer_.stop();
    PresentLastFrame();
  }
}

// Presents the pending frame when it can be shown; otherwise the frame is discarded so it is not
// presented later.
void TFrmMain::PresentLastFrame() {
  // A window that is not shown has nothing to present to.
  if (GLReady && mainView_->isExposed() && MakeCurrent())
    PresentPendingFrame();
  else
    DiscardPendingFrame();
}

// With the 3D view switched off no frames are drawn, so each expose paints the background again.
void TFrmMain::MainViewExposed() {
  if (GLReady && !View3DEnabled && mainView_->isExposed()) PaintBackground();
  UpdateIdleTimer();
}

// Resizes that arrive before GL is ready are ignored; the size is passed in device pixels.
void TFrmMain::MainViewResize() {
  if (!GLReady || !MakeCurrent()) return;
  ResizeView(PixelWidth(), PixelHeight());
}

// A pending frame is presented before the clear. The background takes the panel's window colour,
// and ClearColor is restored afterwards so the engine's next frame clears with its own colour.
void TFrmMain::PaintBackground() {
  if (!GLReady || !mainView_->isExposed() || !MakeCurrent()) return;
  PresentPendingFrame();
  const QColor background = Panel1->palette().color(QPalette::Window);
  glClearColor(background.redF(), background.greenF(), background.blueF(), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  context_->swapBuffers(mainView_);
  glClearColor(ClearColor.x, ClearColor.y, ClearColor.z, 1.0f);
}

void TFrmMain::Open1Click() {
  // The timer stays stopped while the modal file dialog is open, and UpdateIdleTimer restarts it
  // before the level is loaded.
  idleTimer_.stop();
  PresentLastFrame();
  std::string fileName = platform::qt::OpenFileDialog(this, "BSP (*.bsp);;Quake 3 archives (*.pk3)");
  if (!fileName.empty() && platform::MatchesMask(fileName, "*.pk3"))
    fileName = ChooseLevelInArchive(fileName);
  UpdateIdleTimer();
  // An empty name means the dialog or the archive choice was cancelled or failed.
  if (fileName.empty() || !MakeCurrent()) return;
  // levelFile_ and the content note change only when the level actually opens.
  if (OpenLevel(fileName)) {
    levelFile_ = fileName;
    UpdateContentNote();
  }
}

// Returns an empty string on any error or when the user cancels; callers treat empty as no level.
std::string TFrmMain::ChooseLevelInArchive(const std::string& archive) {
  std::string error;
  const auto levels = platform::LevelsInArchive(archive, error);
  if (!levels) {
    platform::ShowMessage(error, "Error");
    return {};
  }
  const std::string archiveName = platform::FileNameOf(archive);
  if (levels->empty()) {
    platform::ShowMessage("The archive " + archiveName + " holds no levels (maps/*.bsp).", "Error");
    return {};
  }
  std::vector<std::string> items;
  items.reserve(levels->size());
  const std::string from = "    (" + archiveName + ")";
  for (const std::string& level : *levels) items.push_back(level + from);
  const auto choice = platform::qt::ChooseFromList(this, "Open", "Levels in " + archiveName + ":", items);
  if (!choice) return {};
  // The archive's folder becomes the base folder: its other archives hold the level's textures.
  const std::string folder = archive.substr(0, archive.size() - archiveName.size());
  std::vector<std::string> messages;
  // The current mod folder is kept; only the base folder changes.
  const bool mounted =
      SetContentFolders(folder, platform::MountedContentFolders().modFolder, error, messages);
  for (const std::string& m : messages) platform::ShowMessage(m, "Content");
  if (!mounted) {
    platform::ShowMessage("The archive's folder cannot be used: " + error, "Error");
    return {};
  }
  // Example: base "/q3/baseq3", archive "pak0.pk3" and level "q3dm1.bsp" give
  // "/q3/baseq3/pak0.pk3/maps/q3dm1.bsp".
  return platform::MountedContentFolders().baseFolder + "/" + archiveName + "/maps/" + (*levels)[*choice];
}

void TFrmMain::UpdateContentNote() {
  int without = 0;
  // A texture whose Id is 0 is counted as having no image.
  for (const TTexture& texture : Level.LevelTextures) without += texture.Id == 0;
  ContentNote->setText(QString::fromStdString(
      LevelLoaded ? MissingImagesNote(without, static_cast<int>(Level.LevelTextures.size()))
                  : std::string()));
}

void TFrmMain::Exit1Click() { close(); }

// The GL version and renderer are added only when the context can be made current and each string
// is non-null.
void TFrmMain::About1Click() {
  std::string gl = "OpenGL";
  if (MakeCurrent()) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (version) gl += std::string(" ") + version;
    if (renderer) gl += std::string(" (") + renderer + ")";
  }
  // The version is a single integer: 289 is shown as 2.89, from 289 / 100 and 289 % 100.
  const int bullet = NewtonBulletVersion();
  const QString text =
      QString::fromStdString(BaseCaption("")) +
      "\n\nA physics playground in Quake 3 levels.\n\nLibraries: Qt " + qVersion() + ", Bullet Physics " +
      QString::number(bullet / 100) + "." + QString::number(bullet % 100) + ", " +
      QString::fromStdString(gl) + ", libjpeg, libpng.\n\n" +
      "Every key, mouse action and menu item is listed on the help overlay: press F1 in the view "
      "(or Help > Controls). The README lists them too.";
  QMessageBox::about(this, "About Kez Engine", text);
}

// Sends a key-up through the tracker's callback for every key still held.
void TFrmMain::KeyboardLost() { keys_.ReleaseAll(); }

bool TFrmMain::RouteKeyPress(QKeyEvent& event) { return keys_.KeyPress(event); }

bool TFrmMain::RouteKeyRelease(QKeyEvent& event) { return keys_.KeyRelease(event); }

// Keys that reach the main window instead of the view go through the same tracker.
void TFrmMain::keyPressEvent(QKeyEvent* event) {
  if (!RouteKeyPress(*event)) QMainWindow::keyPressEvent(event);
}

void TFrmMain::keyReleaseEvent(QKeyEvent* event) {
  if (!RouteKeyRelease(*event)) QMainWindow::keyReleaseEvent(event);
}

// Logical width times the device pixel ratio, rounded: 860 at 1.25 gives 1075, and a height of 533
// gives 666.25, which rounds to 666.
int TFrmMain::PixelWidth() const { return Rounded(mainView_->width() * mainView_->devicePixelRatio()); }

int TFrmMain::PixelHeight() const { return Rounded(mainView_->height() * mainView_->devicePixelRatio()); }
