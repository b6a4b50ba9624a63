// Drawn collision primitives, their manager, and the collision outlines of the world.
#include "physics/glPrimitives.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "physics/Kez_Newton.h"

// Display list of the unit cube shared by every box; 0 while none is compiled, and reset to 0 once
// the manager deletes it.
std::uint32_t UnitCubeList = 0;

namespace {

// Dividing by RAND_MAX + 1 keeps the result below 1, so the range is [0, 1).
float RandomUnit() { return static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f); }

// The cube from -1 to 1, one quad per side.
void EmitUnitCube() {
  // Each quad is wound counter-clockwise seen from outside the cube, so the back-face culling in
  // DrawAll keeps the outer sides.
  static const float kQuads[6][4][3] = {
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      // +z
      {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},  // -z
      {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},  // -x
      {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},      // +x
      {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},      // +y
      {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},  // -y
  };
  glBegin(GL_QUADS);
  for (const auto& quad : kQuads) {
    for (const auto& v : quad) glVertex3fv(v);
  }
  glEnd();
}

void Vertex(const TVector3& v) { glVertex3f(v.x, v.y, v.z); }

}  // namespace

TNewtonPrimitive::TNewtonPrimitive(const TMatrix4& matrix) : Matrix(matrix) {
  // The added 0.2 means no channel is darker than 0.2.
  Color.x = RandomUnit() + 0.2f;
  Color.y = RandomUnit() + 0.2f;
  Color.z = RandomUnit() + 0.2f;
}

TNewtonPrimitive::~TNewtonPrimitive() {
  // Only a cylinder builds its own list; a box keeps 0 here and has nothing to delete.
  if (DisplayList != 0) glDeleteLists(DisplayList, 1);
}

TNewtonBox::TNewtonBox(const TVector3& size, const TMatrix4& matrix) : TNewtonPrimitive(matrix), Size(size) {}

void TNewtonBox::Draw() {
  glColor3f(Color.x, Color.y, Color.z);
  glPushMatrix();
  glMultMatrixf(Matrix.m);
  // The unit cube spans 2 units per axis, so half the size gives the full extent: a Size.x of 4
  // scales by 2, to -2..2.
  glScalef(Size.x / 2, Size.y / 2, Size.z / 2);
  glCallList(UnitCubeList);
  glPopMatrix();
  // Colour is reset to white so later drawing is not tinted.
  glColor3f(1, 1, 1);
}

TNewtonChamferCylinder::TNewtonChamferCylinder(const TMatrix4& matrix, float radius, float width)
    : TNewtonPrimitive(matrix), Radius(radius), Width(width) {}

void TNewtonChamferCylinder::Draw() {
  if (DisplayList != 0) {
    glPushMatrix();
    glMultMatrixf(Matrix.m);
    glCallList(DisplayList);
    glPopMatrix();
    return;
  }
  // First call: compile only, so the tire shows from the next frame on.
  const float step = 0.2617994f;  // 15 degrees, radians
  DisplayList = glGenLists(1);
  TMatrix4 turn;
  RotationX(turn, step);
  // The halving happens once, because later calls return before reaching it, so w and r become
  // half of the values that were passed in.
  Width *= 0.5f;
  Radius *= 0.5f;
  const float w = Width, r = Radius;

  glNewList(DisplayList, GL_COMPILE);
  glRotatef(90, 0, 1, 0);
  glColor3f(Color.x, Color.y, Color.z);
  // The rim: a half circle of radius w around (0, 0, r), swept once around the x axis.
  glBegin(GL_QUADS);
  float phi = 0;
  // Each rim strip is the edge a–b, turned 24 times about x; every turn gives one quad c, d, b, a.
  for (int i = 0; i < 12; ++i, phi += step) {
    TVector3 a{w * std::cos(phi), 0, w * std::sin(phi) + r};
    TVector3 b{w * std::cos(phi + step), 0, w * std::sin(phi + step) + r};
    for (int j = 0; j < 24; ++j) {
      TVector3 c = a, d = b;
      RotateVector(turn, c);
      RotateVector(turn, d);
      TVector3 ac, dc, n;
      Subtract(a, c, ac);
      Subtract(d, c, dc);
      // The normal is the cross product of two quad edges, negated before it is sent to match the
      // quad's winding.
      Cross(ac, dc, n);
      NormalizeInPlace(n);
      glNormal3f(-n.x, -n.y, -n.z);
      Vertex(c);
      Vertex(d);
      Vertex(b);
      Vertex(a);
      // The turned edge becomes the start of the next quad, so neighbouring quads share their
      // vertices exactly.
      a = c;
      b = d;
    }
  }
  glEnd();
  // The two flat caps.
  for (const float side : {-1.0f, 1.0f}) {
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(side, 0, 0);
    TVector3 p{side * w, 0, r};
    for (int j = 0; j < 24; ++j) {
      Vertex(p);
      RotateVector(turn, p);
    }
    glEnd();
    glFrontFace(side < 0 ? GL_CW : GL_CCW);
  }
  glColor3f(1, 1, 1);
  glEndList();
}

TNewtonPrimitiveManager::TNewtonPrimitiveManager() {
  UnitCubeList = glGenLists(1);
  glNewList(UnitCubeList, GL_COMPILE);
  EmitUnitCube();
  glEndList();
}

TNewtonPrimitiveManager::~TNewtonPrimitiveManager() {
  // Clearing runs each primitive's destructor, which frees its own list, before the shared cube
  // list is deleted.
  Primitives.clear();
  if (UnitCubeList != 0) glDeleteLists(UnitCubeList, 1);
  UnitCubeList = 0;
}

void TNewtonPrimitiveManager::DrawAll() {
  // Culling is switched on only for this loop and is off again afterwards.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  for (const auto& primitive : Primitives) {
    if (primitive) primitive->Draw();
  }
  glDisable(GL_CULL_FACE);
}

TNewtonBox* TNewtonPrimitiveManager::AddBox(const TVector3& size, const TMatrix4& matrix) {
  auto box = std::make_unique<TNewtonBox>(size, matrix);
  // The size before the push is the new element's index: the first box added gets 0.
  box->ListIndex = static_cast<std::int32_t>(Primitives.size());
  Primitives.push_back(std::move(box));
  return static_cast<TNewtonBox*>(Primitives.back().get());
}

TNewtonChamferCylinder* TNewtonPrimitiveManager::AddChamferCylinder(const TMatrix4& matrix, float radius,
                                                                    float width) {
  auto cylinder = std::make_unique<TNewtonChamferCylinder>(matrix, radius, width);
  cylinder->ListIndex = static_cast<std::int32_t>(Primitives.size());
  Primitives.push_back(std::move(cylinder));
  return static_cast<TNewtonChamferCylinder*>(Primitives.back().get());
}

void DrawCollisionOutlines() {
  if (!PhysicsWorld) return;
  glBegin(GL_LINES);
  NewtonWorldForEachBodyDo(PhysicsWorld.get(), [](NewtonBody* body) {
    NewtonBodyForEachPolygonDo(body, [](NewtonBody*, int count, const float* p, int) {
      // Each vertex pairs with the one before it, and vertex 0 pairs with the last, so a triangle
      // gives edges 2–0, 0–1 and 1–2.
      for (int i = 0; i < count; ++i) {
        const int previous = i == 0 ? count - 1 : i - 1;
        glVertex3fv(p + 3 * previous);
        glVertex3fv(p + 3 * i);
      }
    });
  });
  glEnd();
}
