// Drawn collision primitives (the vehicle's chassis box and tires) with their manager, and the
// wire view of every collision shape of the world.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "GlobalUnits/glMatrixHelper.h"
#include "GlobalUnits/math3d.h"

// Display list of the cube from -1 to 1 on every axis; compiled by the manager of the world.
extern std::uint32_t UnitCubeList;

class TNewtonPrimitive {
 public:
  // Takes the matrix and picks the colour: r, g, b each uniform in [0, 1) plus 0.2.
  explicit TNewtonPrimitive(const TMatrix4& matrix);
  virtual ~TNewtonPrimitive();
  TNewtonPrimitive(const TNewtonPrimitive&) = delete;
  TNewtonPrimitive& operator=(const TNewtonPrimitive&) = delete;
  virtual void Draw() = 0;

  TMatrix4 Matrix;                // world matrix; the vehicle's callbacks overwrite it
  TVector3 Color;                 // r, g, b
  std::uint32_t DisplayList = 0;  // GL display list, 0 until one is built
  std::int32_t ListIndex = 0;     // position in the manager's list
};

class TNewtonBox final : public TNewtonPrimitive {
 public:
  TNewtonBox(const TVector3& size, const TMatrix4& matrix);
  void Draw() override;
  TVector3 Size;  // full extents x, y, z, level units
};

// A disc with a rounded rim, spinning about its local z axis after the list's 90° turn about y.
class TNewtonChamferCylinder final : public TNewtonPrimitive {
 public:
  TNewtonChamferCylinder(const TMatrix4& matrix, float radius, float width);
  // The first call only compiles the display list (halving Radius and Width); later calls draw it.
  void Draw() override;
  float Radius;  // level units
  float Width;   // level units
};

class TNewtonPrimitiveManager {
 public:
  // Compiles UnitCubeList (needs a GL context).
  TNewtonPrimitiveManager();
  // Frees every primitive and UnitCubeList.
  ~TNewtonPrimitiveManager();
  TNewtonPrimitiveManager(const TNewtonPrimitiveManager&) = delete;
  TNewtonPrimitiveManager& operator=(const TNewtonPrimitiveManager&) = delete;

  // Draws every primitive in list order with back faces culled.
  void DrawAll();
  TNewtonBox* AddBox(const TVector3& size, const TMatrix4& matrix);
  TNewtonChamferCylinder* AddChamferCylinder(const TMatrix4& matrix, float radius, float width);

  std::vector<std::unique_ptr<TNewtonPrimitive>> Primitives;  // owned, in the order added
};

// Every polygon of every body of the physics world as a closed outline (GL_LINES), in world space.
void DrawCollisionOutlines();
