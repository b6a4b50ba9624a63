// Shapes: boxes and convex hulls with their own outward face lists and volume, hulls shared
// between equal point clouds, static triangle trees, and their reference counts.
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "physics/bullet/Records.h"

using namespace newtonbullet;

// Drops one reference; when the count reaches zero, the record is erased from its world's list,
// which holds it by unique_ptr, so erasing it destroys the record. A null pointer or a count
// already at or below zero does nothing.
void newtonbullet::ReleaseCollision(NewtonCollision* collision) {
  if (!collision || collision->refCount <= 0) return;
  if (--collision->refCount > 0) return;
  // The record is found by pointer identity, so other records with equal contents stay in the
  // list.
  auto& list = collision->world->collisions;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == collision; }),
             list.end());
}

namespace {

// Newell normal of a polygon; its direction follows the winding.
btVector3 PolygonNormal(const std::vector<btVector3>& points, const std::vector<int>& face) {
  // Newell's sum gives a vector twice the polygon's area long. For the square
  // (0,0,0),(1,0,0),(1,1,0),(0,1,0), only the third edge adds to z, giving (1-0)(1+1) = 2, so the
  // result is (0,0,2): +z for counter-clockwise winding, and twice an area of 1.
  btVector3 n(0, 0, 0);
  for (size_t i = 0; i < face.size(); ++i) {
    const btVector3& a = points[static_cast<size_t>(face[i])];
    // The modulo closes the loop by pairing the last vertex with the first.
    const btVector3& b = points[static_cast<size_t>(face[(i + 1) % face.size()])];
    n += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                   (a.x() - b.x()) * (a.y() + b.y()));
  }
  return n;
}

// Makes every face wind counter-clockwise seen from outside, then sums the enclosed volume.
void FinishConvex(NewtonCollision* c) {
  // With no points there is nothing to orient, and the volume is left as it was.
  if (c->points.empty()) return;
  // The mean of a convex hull's vertices lies inside it, so a face normal pointing away from this
  // centre points outward.
  btVector3 centre(0, 0, 0);
  for (const btVector3& p : c->points) centre += p;
  centre /= static_cast<btScalar>(c->points.size());
  // The sum is kept in double and narrowed to float only once, at the end.
  double volume = 0;
  for (auto& face : c->faces) {
    btVector3 faceCentre(0, 0, 0);
    for (int i : face) faceCentre += c->points[static_cast<size_t>(i)];
    faceCentre /= static_cast<btScalar>(face.size());
    // Reversing the index order flips the Newell normal, so after this step every face's normal
    // points away from the centre.
    if (PolygonNormal(c->points, face).dot(faceCentre - centre) < 0) std::reverse(face.begin(), face.end());
    // Each face is fanned from its first vertex, and each triangle with the centre forms a
    // tetrahedron of volume triple product / 6. For a 2×2×2 cube, each of the 12 triangles gives
    // 2·1/3, and the sum is 8.
    const btVector3& a = c->points[static_cast<size_t>(face[0])];
    for (size_t i = 1; i + 1 < face.size(); ++i) {
      const btVector3& b = c->points[static_cast<size_t>(face[i])];
      const btVector3& d = c->points[static_cast<size_t>(face[i + 1])];
      volume += (a - centre).dot((b - centre).cross(d - centre)) / 6.0;
    }
  }
  c->volume = static_cast<float>(volume);
}

// The world's list owns the new record, so the returned raw pointer stays valid until the record
// is erased. Callers must still set the shape.
NewtonCollision* AddCollision(NewtonWorld* world, NewtonCollision::TKind kind) {
  auto c = std::make_unique<NewtonCollision>();
  c->world = world;
  c->kind = kind;
  world->collisions.push_back(std::move(c));
  return world->collisions.back().get();
}

// Convex hull of points already in shape space.
NewtonCollision* HullFromPoints(NewtonWorld* world, const std::vector<btVector3>& cloud,
                                NewtonCollision::TKind kind) {
  NewtonCollision* c = AddCollision(world, kind);
  btConvexHullComputer hull;
  // Shrink and clamp are both 0 here, so the hull keeps the cloud's exact extent. An empty cloud
  // leaves the hull with no vertices.
  if (!cloud.empty()) {
    hull.compute(&cloud[0].x(), static_cast<int>(sizeof(btVector3)), static_cast<int>(cloud.size()), 0, 0);
  }
  for (int i = 0; i < hull.vertices.size(); ++i) c->points.push_back(hull.vertices[i]);
  for (int f = 0; f < hull.faces.size(); ++f) {
    std::vector<int> face;
    // The face index names one of the face's edges. Following the next-edge links collects each
    // edge's target vertex until the walk returns to the start. The size cap ends a walk that
    // never returns, and faces with fewer than 3 vertices are dropped.
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = start;
    do {
      face.push_back(e->getTargetVertex());
      e = e->getNextEdgeOfFace();
    } while (e != start && face.size() <= static_cast<size_t>(hull.vertices.size()));
    if (face.size() >= 3) c->faces.push_back(std::move(face));
  }
  if (c->points.empty()) {
    c->shape = std::make_unique<btEmptyShape>();
  } else {
    // Bullet rounds the hull by its margin: shrink the points by that much first, so the rounded
    // shape keeps the hull's size.
    btConvexHullComputer inner;
    const btScalar shrunk =
        inner.compute(&c->points[0].x(), static_cast<int>(sizeof(btVector3)),
                      static_cast<int>(c->points.size()), kShapeMargin, kShapeMarginClamp);
    // Only a positive shrink with a non-empty result is used, and the margin is then set to
    // exactly that amount. Otherwise the unshrunk points are used, with the shape's default
    // margin.
    if (shrunk > 0 && inner.vertices.size() > 0) {
      c->shape = std::make_unique<btConvexHullShape>(&inner.vertices[0].x(), inner.vertices.size(),
                                                     static_cast<int>(sizeof(btVector3)));
      c->shape->setMargin(shrunk);
    } else {
      c->shape = std::make_unique<btConvexHullShape>(&c->points[0].x(), static_cast<int>(c->points.size()),
                                                     static_cast<int>(sizeof(btVector3)));
    }
  }
  // Faces and volume come from the unshrunk points, so they describe the full hull, not the inner
  // one.
  FinishConvex(c);
  return c;
}

// An icosahedron with each triangle cut into four, its points on the unit sphere: 42 points, 80
// faces, close enough to a ball for buoyancy and a debug drawing.
void UnitGeodesic(std::vector<btVector3>& points, std::vector<std::vector<int>>& faces) {
  // The golden ratio; the twelve points (0, ±1, ±t) and their cyclic permutations are the
  // icosahedron's corners, pushed onto the unit sphere next.
  const btScalar t = (1 + std::sqrt(btScalar(5))) / 2;
  points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
            {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (btVector3& p : points) p.normalize();
  const int ico[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  // Each icosahedron edge is shared by two triangles, so the second lookup reuses its midpoint: 12
  // corners + 30 edges give 42 points.
  std::vector<std::pair<std::pair<int, int>, int>> middles;  // edge (low, high) -> its midpoint
  auto middle = [&](int a, int b) {
    const std::pair<int, int> edge(std::min(a, b), std::max(a, b));
    for (const auto& [e, index] : middles)
      if (e == edge) return index;
    // The midpoint is renormalised, so it lies on the sphere rather than on the flat edge.
    points.push_back((points[static_cast<size_t>(a)] + points[static_cast<size_t>(b)]).normalized());
    middles.emplace_back(edge, static_cast<int>(points.size()) - 1);
    return middles.back().second;
  };
  faces.clear();
  for (const auto& f : ico) {
    const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
    // Each of the four sub-triangles keeps its parent's winding, so all 80 faces wind the same
    // way.
    faces.push_back({f[0], ab, ca});
    faces.push_back({f[1], bc, ab});
    faces.push_back({f[2], ca, bc});
    faces.push_back({ab, bc, ca});
  }
}

}  // namespace

NewtonCollision* NewtonCreateSphere(NewtonWorld* world, float radius) {
  // A radius that is zero, negative, NaN or infinite becomes 0 and yields an empty shape with no
  // points.
  const btScalar r = radius > 0 && std::isfinite(radius) ? radius : 0;
  NewtonCollision* c = AddCollision(world, NewtonCollision::TKind::Sphere);
  if (!(r > 0)) {
    c->shape = std::make_unique<btEmptyShape>();
    return c;
  }
  c->shape = std::make_unique<btSphereShape>(r);
  UnitGeodesic(c->points, c->faces);
  FinishConvex(c);
  // Points on the sphere enclose less than it does: grown until the polyhedron holds the sphere's
  // volume, so a floating ball sits as deep as a true one.
  const btScalar unitBall = btScalar(4.0 / 3.0) * SIMD_PI;
  // For example, an enclosed volume of 4.0 against the ball's 4.18879 gives cbrt(1.0472) ≈ 1.0155,
  // so for r = 2 the points move out to about 2.031. Uniform scaling keeps the face winding.
  const btScalar scale = r * std::cbrt(unitBall / c->volume);
  for (btVector3& p : c->points) p *= scale;
  c->volume = static_cast<float>(unitBall * r * r * r);
  return c;
}

NewtonCollision* NewtonCreateBox(NewtonWorld* world, float dx, float dy, float dz,
                                 const float* offsetMatrix) {
  // Negative sizes are treated as positive.
  const btVector3 half(std::fabs(dx) / 2, std::fabs(dy) / 2, std::fabs(dz) / 2);
  const btTransform offset = offsetMatrix ? ToTransform(offsetMatrix) : btTransform::getIdentity();
  std::vector<btVector3> corners;
  corners.reserve(8);
  // Bit i&1 picks +x, i&2 picks +y and i&4 picks +z. For example, i = 5 gives (+x, -y, +z).
  for (int i = 0; i < 8; ++i) {
    corners.push_back(offset * btVector3(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(),
                                         i & 4 ? half.z() : -half.z()));
  }
  // A box moved or turned by its offset cannot be a btBoxShape centred on the origin, so its moved
  // corners become a hull that still reports kind Box. An identity matrix takes the plain-box
  // path.
  if (offsetMatrix && !(offset == btTransform::getIdentity())) {
    return HullFromPoints(world, corners, NewtonCollision::TKind::Box);
  }
  NewtonCollision* c = AddCollision(world, NewtonCollision::TKind::Box);
  c->points = std::move(corners);
  // Corner index bits: 1 = +x, 2 = +y, 4 = +z.
  c->faces = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  c->shape = std::make_unique<btBoxShape>(half);
  // The margin is capped at a fraction of the smallest half extent, so a thin slab gets a thinner
  // margin.
  c->shape->setMargin(std::min<btScalar>(kShapeMargin, kShapeMarginClamp * half[half.minAxis()]));
  // The listed faces are reoriented if needed, and the volume comes out as 8·hx·hy·hz.
  FinishConvex(c);
  return c;
}

NewtonCollision* NewtonCreateConvexHull(NewtonWorld* world, int count, const float* vertexCloud,
                                        int strideInBytes, const float* offsetMatrix) {
  const btTransform offset = offsetMatrix ? ToTransform(offsetMatrix) : btTransform::getIdentity();
  std::vector<btVector3> cloud;
  const auto* bytes = reinterpret_cast<const unsigned char*>(vertexCloud);
  for (int i = 0; vertexCloud && i < count; ++i) {
    const auto* p = reinterpret_cast<const float*>(bytes + static_cast<ptrdiff_t>(i) * strideInBytes);
    // Points with any non-finite coordinate are dropped. The rest are moved by the offset before
    // comparison, so equal raw clouds with different offsets do not match.
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
      cloud.push_back(offset * ToVector(p));
  }
  // Bodies of one mesh (a row of pins) give the same cloud: computing and shrinking its hull once
  // saves most of a level's body set-up.
  for (const auto& c : world->collisions) {
    // A match needs the same kind, a live count, and the exact same transformed points in the same
    // order. Each returned share needs its own release.
    if (c->kind == NewtonCollision::TKind::Hull && c->refCount > 0 && c->cloud == cloud) {
      ++c->refCount;
      return c.get();
    }
  }
  NewtonCollision* hull = HullFromPoints(world, cloud, NewtonCollision::TKind::Hull);
  // The cloud is stored only after the hull exists, so later calls compare against the filtered,
  // transformed points.
  hull->cloud = std::move(cloud);
  return hull;
}

// The second argument is ignored. The tree stays an empty shape until a build ends with at least
// one triangle.
NewtonCollision* NewtonCreateTreeCollision(NewtonWorld* world, void*) {
  NewtonCollision* c = AddCollision(world, NewtonCollision::TKind::Tree);
  c->shape = std::make_unique<btEmptyShape>();
  return c;
}

void NewtonTreeCollisionBeginBuild(NewtonCollision* tree) {
  if (!tree || tree->kind != NewtonCollision::TKind::Tree) return;
  // The flag gates both AddFace and EndBuild, so faces added outside a Begin/End pair are ignored.
  tree->building = true;
  tree->triangleVertices.clear();
  tree->triangleIndices.clear();
  tree->triangleAttributes.clear();
}

void NewtonTreeCollisionAddFace(NewtonCollision* tree, int vertexCount, const float* vertexPtr,
                                int strideInBytes, int faceAttribute) {
  if (!tree || !tree->building || !vertexPtr || vertexCount < 3) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(vertexPtr);
  auto point = [&](int i) {
    return reinterpret_cast<const float*>(bytes + static_cast<ptrdiff_t>(i) * strideInBytes);
  };
  // A polygon is fanned into n-2 triangles, each with three fresh vertex copies and sequential
  // indices. A quad gives triangles (0,1,2) and (0,2,3): 6 vertices, 6 indices and 2 attributes.
  for (int i = 1; i + 1 < vertexCount; ++i) {
    for (const float* p : {point(0), point(i), point(i + 1)}) {
      tree->triangleIndices.push_back(static_cast<int>(tree->triangleVertices.size() / 3));
      tree->triangleVertices.insert(tree->triangleVertices.end(), p, p + 3);
    }
    tree->triangleAttributes.push_back(faceAttribute);
  }
}

void NewtonTreeCollisionEndBuild(NewtonCollision* tree, int) {
  if (!tree || !tree->building) return;
  tree->building = false;
  // There is one attribute per triangle, so the attribute count is the triangle count.
  const int triangles = static_cast<int>(tree->triangleAttributes.size());
  if (triangles == 0) return;  // stays an empty shape
  // The old shape is dropped before the mesh interface it may reference is replaced.
  tree->shape.reset();
  // The index/vertex array reads the tree's own vectors in place, with strides of three ints and
  // three floats.
  tree->meshInterface = std::make_unique<btTriangleIndexVertexArray>(
      triangles, tree->triangleIndices.data(), static_cast<int>(3 * sizeof(int)),
      static_cast<int>(tree->triangleVertices.size() / 3), tree->triangleVertices.data(),
      static_cast<int>(3 * sizeof(float)));
  auto mesh = std::make_unique<btBvhTriangleMeshShape>(tree->meshInterface.get(), true, true);
  tree->triangleInfo = std::make_unique<btTriangleInfoMap>();
  // Edge information for the finished mesh is stored on the tree next to its shape.
  btGenerateInternalEdgeInfo(mesh.get(), tree->triangleInfo.get());
  tree->shape = std::move(mesh);
}

void NewtonCollisionCalculateAABB(const NewtonCollision* collision, const float* matrix, float* p0,
                                  float* p1) {
  const btTransform t = matrix ? ToTransform(matrix) : btTransform::getIdentity();
  // A sphere's box depends only on its origin and radius, so the rotation is ignored.
  if (collision->kind == NewtonCollision::TKind::Sphere) {
    const auto* ball = dynamic_cast<const btSphereShape*>(collision->shape.get());
    // An empty sphere has no btSphereShape, so r is 0 and the box collapses to the origin.
    const btScalar r = ball ? ball->getRadius() : 0;
    FromVector(t.getOrigin() - btVector3(r, r, r), p0);
    FromVector(t.getOrigin() + btVector3(r, r, r), p1);
    return;
  }
  // The box starts inverted, and every hull point and tree vertex is transformed and merged in.
  // Margins are not included.
  btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
  auto grow = [&](const btVector3& p) {
    const btVector3 w = t * p;
    lo.setMin(w);
    hi.setMax(w);
  };
  for (const btVector3& p : collision->points) grow(p);
  const auto& v = collision->triangleVertices;
  for (size_t i = 0; i + 2 < v.size(); i += 3) grow(btVector3(v[i], v[i + 1], v[i + 2]));
  // If nothing was merged, lo is still above hi, and the box collapses to the transformed origin.
  if (lo.x() > hi.x()) lo = hi = t.getOrigin();
  FromVector(lo, p0);
  FromVector(hi, p1);
}

// Returns the value set by FinishConvex or by the sphere's true volume. Trees and empty shapes
// keep whatever the record held before.
float NewtonConvexCollisionCalculateVolume(const NewtonCollision* collision) { return collision->volume; }

// The world argument is unused; the record's own world pointer locates its list.
void NewtonReleaseCollision(NewtonWorld*, NewtonCollision* collision) { ReleaseCollision(collision); }
