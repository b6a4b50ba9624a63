// Visibility culling: reads the level's tree, leaves and cluster visibility, and each frame picks
// the world faces listed by the leaves that the eye's cluster sees and that meet the view frustum.
#include "level/Q3BSPVisibility.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "level/Q3BSP.h"

bool VisibilityCulling = false;

namespace {

using namespace bspfile;

// Level units added around a face's exact bounds and a leaf's stored bounds before the frustum
// test: leaving in a face the frustum misses costs little, dropping one it meets changes pixels.
// Leaf bounds are stored in whole units, so they get the wider margin.
constexpr float kFaceMargin = 2;
constexpr float kLeafMargin = 8;
// Level units: an eye this close to a splitting plane counts as being on both sides of it, so a
// rounding error in the eye's position cannot put it in the wrong cluster.
constexpr double kEyeMargin = 0.125;

// File axes (z up) to the engine's (y up): (x, y, z) -> (x, z, -y); y's order turns around.
TCullBox ToEngineBox(const float mins[3], const float maxs[3], float margin) {
  TCullBox box;
  box.Mins[0] = mins[0] - margin;
  box.Maxs[0] = maxs[0] + margin;
  box.Mins[1] = mins[2] - margin;
  box.Maxs[1] = maxs[2] + margin;
  box.Mins[2] = -maxs[1] - margin;
  box.Maxs[2] = -mins[1] + margin;
  return box;
}

class VisibilityReader {
 public:
  VisibilityReader(const TByteReader& file, const std::array<TLumpRange, kMaxLumpCount>& lumps,
                   const TQuake3BSP& level, TLevelVisibility& out)
      : file_(file), lumps_(lumps), level_(level), out_(out) {}

  bool Read() { return ReadVisibility() && ReadPlanes() && ReadLeafFaces() && ReadLeaves() && ReadNodes(); }

 private:
  bool Fail(const std::string& problem) {
    out_.Problem = problem;
    return false;
  }
  // The lump's bytes and record count; false when it lies outside the file or is no whole number
  // of records.
  bool Lump(int lump, int recordSize, const char* name, TByteReader& bytes, std::int64_t& count) {
    const TLumpRange& range = lumps_[lump];
    const std::optional<TByteReader> slice = file_.Slice(range.Offset, range.Length);
    if (slice && range.Length % recordSize == 0) {
      bytes = *slice;
      count = range.Length / recordSize;
      return true;
    }
    return Fail(std::string("its ") + name + " lump (" + std::to_string(range.Offset) + ", " +
                std::to_string(range.Length) + " bytes) does not fit in the file or is no whole number of " +
                std::to_string(recordSize) + "-byte records");
  }
  // A record's fields were not all there (cannot happen once Lump has checked the length).
  bool Short(const char* name) { return Fail(std::string("its ") + name + " lump ends inside a record"); }

  bool ReadVisibility() {
    if (lumps_[kVisibility].Length == 0) return Fail("it has no visibility data");
    TByteReader lump;
    std::int64_t bytes = 0;
    if (!Lump(kVisibility, 1, "visibility", lump, bytes)) return false;
    std::int32_t clusters = 0, rowBytes = 0;
    if (!lump.Read(0, clusters) || !lump.Read(4, rowBytes))
      return Fail("its visibility data is shorter than its header");
    if (clusters <= 0 || rowBytes < (std::int64_t{clusters} + 7) / 8 ||
        std::int64_t{clusters} * rowBytes > bytes - kVisibilityHeaderSize)
      return Fail("its visibility data (" + std::to_string(clusters) + " clusters of " +
                  std::to_string(rowBytes) + " bytes) does not fit in its " + std::to_string(bytes) +
                  " bytes");
    out_.ClusterCount = clusters;
    out_.BytesPerCluster = rowBytes;
    out_.ClusterBits.resize(std::size_t(clusters) * std::size_t(rowBytes));
    if (!lump.ReadArray(kVisibilityHeaderSize, std::span<std::uint8_t>(out_.ClusterBits)))
      return Short("visibility");
    return true;
  }

  bool ReadPlanes() {
    TByteReader lump;
    std::int64_t count = 0;
    if (!Lump(kPlanes, kPlaneRecordSize, "planes", lump, count)) return false;
    out_.Planes.resize(count);
    for (std::int64_t i = 0; i < count; ++i) {
      TSplitPlane& p = out_.Planes[i];
      if (!lump.Read(i * kPlaneRecordSize, p)) return Short("planes");
      if (!std::isfinite(p.Normal[0]) || !std::isfinite(p.Normal[1]) || !std::isfinite(p.Normal[2]) ||
          !std::isfinite(p.Distance))
        return Fail("its plane " + std::to_string(i) + " is not a finite number");
    }
    return true;
  }

  bool ReadLeafFaces() {
    TByteReader lump;
    std::int64_t count = 0;
    if (!Lump(kLeafFaces, kLeafFaceRecordSize, "leaf faces", lump, count)) return false;
    out_.LeafFaces.resize(count);
    for (std::int64_t i = 0; i < count; ++i) {
      std::int32_t face = 0;
      if (!lump.Read(i * kLeafFaceRecordSize, face)) return Short("leaf faces");
      if (face < 0 || face >= level_.FaceCount)
        return Fail("its leaf face " + std::to_string(i) + " names face " + std::to_string(face) +
                    ", but the level has " + std::to_string(level_.FaceCount));
      out_.LeafFaces[i] = face;
    }
    return true;
  }

  bool ReadLeaves() {
    TByteReader lump;
    std::int64_t count = 0;
    if (!Lump(kLeaves, kLeafRecordSize, "leaves", lump, count)) return false;
    out_.Leaves.resize(count);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t at = i * kLeafRecordSize;
      TBSPLeaf& leaf = out_.Leaves[i];
      std::array<std::int32_t, 6> bounds{};  // mins, maxs
      if (!lump.Read(at, leaf.Cluster) || !lump.Read(at + 8, bounds) ||
          !lump.Read(at + 32, leaf.FirstLeafFace) || !lump.Read(at + 36, leaf.LeafFaceCount))
        return Short("leaves");
      const auto leafText = [i] { return "its leaf " + std::to_string(i); };
      if (leaf.Cluster < -1 || leaf.Cluster >= out_.ClusterCount)
        return Fail(leafText() + " is in cluster " + std::to_string(leaf.Cluster) + ", but the level has " +
                    std::to_string(out_.ClusterCount));
      if (leaf.FirstLeafFace < 0 || leaf.LeafFaceCount < 0 ||
          std::int64_t{leaf.FirstLeafFace} + leaf.LeafFaceCount >
              static_cast<std::int64_t>(out_.LeafFaces.size()))
        return Fail(leafText() + " lists leaf faces " + std::to_string(leaf.FirstLeafFace) + " and " +
                    std::to_string(leaf.LeafFaceCount) + " more, but the level has " +
                    std::to_string(out_.LeafFaces.size()));
      const float mins[3] = {static_cast<float>(bounds[0]), static_cast<float>(bounds[1]),
                             static_cast<float>(bounds[2])};
      const float maxs[3] = {static_cast<float>(bounds[3]), static_cast<float>(bounds[4]),
                             static_cast<float>(bounds[5])};
      leaf.Bounds = ToEngineBox(mins, maxs, kLeafMargin);
    }
    return true;
  }

  // The nodes must form one tree from node 0: every child node comes after its parent and is
  // nobody else's child, and every leaf has at most one parent, so a walk of the tree ends and
  // visits each node and leaf at most once.
  bool ReadNodes() {
    TByteReader lump;
    std::int64_t count = 0;
    if (!Lump(kNodes, kNodeRecordSize, "nodes", lump, count)) return false;
    if (count == 0) return Fail("it has no BSP tree");
    out_.Nodes.resize(count);
    std::vector<bool> nodeSeen(count, false), leafSeen(out_.Leaves.size(), false);
    for (std::int64_t i = 0; i < count; ++i) {
      TBSPNode& node = out_.Nodes[i];
      if (!lump.Read(i * kNodeRecordSize, node.Plane) || !lump.Read(i * kNodeRecordSize + 4, node.Children))
        return Short("nodes");
      const auto nodeText = [i] { return "its node " + std::to_string(i); };
      if (node.Plane < 0 || node.Plane >= static_cast<std::int64_t>(out_.Planes.size()))
        return Fail(nodeText() + " uses plane " + std::to_string(node.Plane) + ", but the level has " +
                    std::to_string(out_.Planes.size()));
      for (const std::int32_t child : node.Children) {
        if (child >= 0) {
          if (child <= i || child >= count || nodeSeen[child])
            return Fail(nodeText() + " has node " + std::to_string(child) +
                        " as a child: the nodes are no tree");
          nodeSeen[child] = true;
        } else {
          const std::int64_t leaf = -(std::int64_t{child} + 1);
          if (leaf >= static_cast<std::int64_t>(out_.Leaves.size()) || leafSeen[leaf])
            return Fail(nodeText() + " has leaf " + std::to_string(leaf) + " as a child, but the level has " +
                        std::to_string(out_.Leaves.size()) + " leaves or the leaf has another parent");
          leafSeen[leaf] = true;
        }
      }
    }
    return true;
  }

  const TByteReader& file_;
  const std::array<TLumpRange, kMaxLumpCount>& lumps_;
  const TQuake3BSP& level_;
  TLevelVisibility& out_;
};

// Each face's bounds from the vertices its triangles use (already checked and in engine axes).
void ComputeFaceBounds(const TQuake3BSP& level, TLevelVisibility& out) {
  out.FaceBounds.assign(level.Faces.size(), TCullBox{});
  for (std::size_t i = 0; i < level.Faces.size(); ++i) {
    const TBSPFace& f = level.Faces[i];
    if (f.MeshVertCount <= 0) continue;
    float mins[3], maxs[3];
    for (int k = 0; k < f.MeshVertCount; ++k) {
      const TVector3& p = level.Vertices[f.FirstVertex + level.MeshVerts[f.FirstMeshVert + k]].Position;
      const float v[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        mins[a] = k == 0 ? v[a] : std::min(mins[a], v[a]);
        maxs[a] = k == 0 ? v[a] : std::max(maxs[a], v[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      out.FaceBounds[i].Mins[a] = mins[a] - kFaceMargin;
      out.FaceBounds[i].Maxs[a] = maxs[a] + kFaceMargin;
    }
  }
}

// World polygons that no leaf of a cluster lists would never be chosen; they stay candidates in
// every view rather than vanish.
void FindUnlistedFaces(const TQuake3BSP& level, TLevelVisibility& out) {
  std::vector<bool> listed(level.Faces.size(), false);
  for (const TBSPLeaf& leaf : out.Leaves) {
    if (leaf.Cluster < 0) continue;
    for (std::int32_t k = 0; k < leaf.LeafFaceCount; ++k)
      listed[out.LeafFaces[leaf.FirstLeafFace + k]] = true;
  }
  out.UnlistedFaces.clear();
  if (level.Models.empty()) return;
  const TBSPModel& world = level.Models[0];
  for (std::int32_t f = world.FirstFace; f < world.FirstFace + world.FaceCount; ++f)
    if (!listed[f] && level.Faces[f].FaceType == kPolygonFace) out.UnlistedFaces.push_back(f);
}

}  // namespace

// Each plane is row 3 plus or minus row 0, 1 or 2 of clip = projection * modelview.
std::array<TFrustumPlane, 6> FrustumPlanes(const float modelview[16], const float projection[16]) {
  double clip[4][4];  // [row][column]
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double{projection[k * 4 + r]} * modelview[c * 4 + k];
      clip[r][c] = sum;
    }
  std::array<TFrustumPlane, 6> planes{};
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const double sign = side == 0 ? 1 : -1;
      planes[axis * 2 + side] = {clip[3][0] + sign * clip[axis][0], clip[3][1] + sign * clip[axis][1],
                                 clip[3][2] + sign * clip[axis][2], clip[3][3] + sign * clip[axis][3]};
    }
  return planes;
}

// False when the whole box lies outside one of the planes.
bool BoxMeetsFrustum(const TCullBox& box, const std::array<TFrustumPlane, 6>& planes) {
  for (const TFrustumPlane& p : planes) {
    const double x = p.a >= 0 ? box.Maxs[0] : box.Mins[0];
    const double y = p.b >= 0 ? box.Maxs[1] : box.Mins[1];
    const double z = p.c >= 0 ? box.Maxs[2] : box.Mins[2];
    if (p.a * x + p.b * y + p.c * z + p.d < 0) return false;
  }
  return true;
}

namespace {

// The eye: the point the modelview matrix takes to the origin, -A^-1 t for its upper 3x3 A and
// translation t. False when A cannot be inverted.
bool EyeOfView(const float m[16], double eye[3]) {
  const double a[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};  // [row][column]
  const double t[3] = {m[12], m[13], m[14]};
  const double cof[3][3] = {{a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
                             a[1][0] * a[2][1] - a[1][1] * a[2][0]},
                            {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
                             a[0][1] * a[2][0] - a[0][0] * a[2][1]},
                            {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
                             a[0][0] * a[1][1] - a[0][1] * a[1][0]}};
  const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
  if (!(std::abs(det) > 1e-12)) return false;
  // A^-1 = cof^T / det.
  for (int r = 0; r < 3; ++r) eye[r] = -(cof[0][r] * t[0] + cof[1][r] * t[1] + cof[2][r] * t[2]) / det;
  return std::isfinite(eye[0]) && std::isfinite(eye[1]) && std::isfinite(eye[2]);
}

// Walks the BSP tree down to the leaves a box reaches (file axes; a point when mins equals maxs), a
// plane within kEyeMargin of the box counting as reached on both sides, and visits each leaf's
// cluster (-1: solid or outside the level) until visit returns true.
template <typename Visit>
void VisitLeafClusters(TLevelVisibility& vis, const double mins[3], const double maxs[3], Visit visit) {
  vis.NodeStack.clear();
  vis.NodeStack.push_back(0);
  while (!vis.NodeStack.empty()) {
    const std::int32_t n = vis.NodeStack.back();
    vis.NodeStack.pop_back();
    if (n < 0) {
      if (visit(vis.Leaves[-(n + 1)].Cluster)) return;
      continue;
    }
    const TBSPNode& node = vis.Nodes[n];
    const TSplitPlane& plane = vis.Planes[node.Plane];
    // The box's corners farthest in front of the plane and farthest behind it.
    double front = 0, back = 0;
    for (int i = 0; i < 3; ++i) {
      front += plane.Normal[i] * (plane.Normal[i] > 0 ? maxs[i] : mins[i]);
      back += plane.Normal[i] * (plane.Normal[i] > 0 ? mins[i] : maxs[i]);
    }
    if (front - plane.Distance > -kEyeMargin) vis.NodeStack.push_back(node.Children[0]);
    if (back - plane.Distance < kEyeMargin) vis.NodeStack.push_back(node.Children[1]);
  }
}

// Marks the clusters seen from every leaf within kEyeMargin of the eye (file axes). False when
// one of those leaves is solid or outside the level.
bool MarkVisibleClusters(TLevelVisibility& vis, const double eye[3]) {
  std::fill(vis.VisibleClusters.begin(), vis.VisibleClusters.end(), std::uint8_t{0});
  vis.LastEyeCluster = -1;
  bool solid = false;
  VisitLeafClusters(vis, eye, eye, [&](std::int32_t cluster) {
    if (cluster < 0) return solid = true;
    const std::uint8_t* row = vis.ClusterBits.data() + std::size_t(cluster) * vis.BytesPerCluster;
    for (std::int32_t k = 0; k < vis.BytesPerCluster; ++k) vis.VisibleClusters[k] |= row[k];
    vis.VisibleClusters[cluster >> 3] |= std::uint8_t(1u << (cluster & 7));  // a cluster sees itself
    vis.LastEyeCluster = cluster;
    return false;
  });
  if (solid) vis.LastEyeCluster = -1;
  return vis.LastEyeCluster >= 0;
}

bool ClusterVisible(const TLevelVisibility& vis, std::int32_t cluster) {
  return cluster >= 0 && (vis.VisibleClusters[cluster >> 3] & (1u << (cluster & 7))) != 0;
}

}  // namespace

TLevelVisibility ReadLevelVisibility(const TByteReader& file,
                                     const std::array<TLumpRange, kMaxLumpCount>& lumps,
                                     const TQuake3BSP& level) {
  TLevelVisibility vis;
  try {
    VisibilityReader reader(file, lumps, level, vis);
    if (!reader.Read()) {
      const std::string problem = vis.Problem;
      vis = TLevelVisibility{};
      vis.Problem = problem;
      return vis;
    }
    ComputeFaceBounds(level, vis);
    FindUnlistedFaces(level, vis);
    vis.FaceStamp.assign(level.Faces.size(), 0);
    vis.VisibleClusters.assign(vis.BytesPerCluster, 0);
    vis.NodeStack.reserve(vis.Nodes.size() + vis.Leaves.size());
    vis.ChosenFaces.reserve(level.Faces.size());
  } catch (const std::bad_alloc&) {
    vis = TLevelVisibility{};
    vis.Problem = "there is not enough memory for its visibility data";
  }
  return vis;
}

bool MarkClustersSeenFromView(TLevelVisibility& vis, const float modelview[16]) {
  double eye[3];
  if (!vis.Usable() || !EyeOfView(modelview, eye)) return false;
  const double fileEye[3] = {eye[0], -eye[2], eye[1]};  // engine (x, y, z) is file (x, z, -y)
  return MarkVisibleClusters(vis, fileEye);
}

bool BoxInSeenCluster(TLevelVisibility& vis, const TCullBox& box) {
  if (!vis.Usable()) return true;
  // The box in the file's axes: engine (x, y, z) is file (x, z, -y).
  const double mins[3] = {box.Mins[0], -double(box.Maxs[2]), box.Mins[1]};
  const double maxs[3] = {box.Maxs[0], -double(box.Mins[2]), box.Maxs[1]};
  bool seen = false, openLeaf = false;
  VisitLeafClusters(vis, mins, maxs, [&](std::int32_t cluster) {
    if (cluster < 0) return false;
    openLeaf = true;
    return seen = ClusterVisible(vis, cluster);
  });
  return seen || !openLeaf;
}

const std::vector<std::int32_t>* SelectVisibleFaces(TLevelVisibility& vis, const TQuake3BSP& level,
                                                    const float modelview[16], const float projection[16]) {
  const int worldFaces = level.Models.empty() ? 0 : level.Models[0].FaceCount;
  vis.LastFaceCount = worldFaces;
  double eye[3];
  if (!vis.Usable() || level.Models.empty() || vis.FaceStamp.size() != level.Faces.size() ||
      !EyeOfView(modelview, eye)) {
    vis.LastEyeCluster = -1;
    return nullptr;
  }
  const double fileEye[3] = {eye[0], -eye[2], eye[1]};  // engine (x, y, z) is file (x, z, -y)
  if (!MarkVisibleClusters(vis, fileEye)) {
    vis.LastEyeCluster = -1;
    return nullptr;
  }

  if (++vis.Stamp == 0) {  // wrapped: forget every old stamp
    std::fill(vis.FaceStamp.begin(), vis.FaceStamp.end(), 0u);
    vis.Stamp = 1;
  }
  const std::array<TFrustumPlane, 6> frustum = FrustumPlanes(modelview, projection);
  const TBSPModel& world = level.Models[0];
  const auto consider = [&](std::int32_t f) {
    if (vis.FaceStamp[f] == vis.Stamp) return;
    vis.FaceStamp[f] = vis.Stamp;
    if (f < world.FirstFace || f >= world.FirstFace + world.FaceCount || level.Faces[f].MeshVertCount <= 0)
      return;
    if (BoxMeetsFrustum(vis.FaceBounds[f], frustum)) vis.ChosenFaces.push_back(f);
  };
  vis.ChosenFaces.clear();
  for (const TBSPLeaf& leaf : vis.Leaves) {
    if (!ClusterVisible(vis, leaf.Cluster) || !BoxMeetsFrustum(leaf.Bounds, frustum)) continue;
    for (std::int32_t k = 0; k < leaf.LeafFaceCount; ++k) consider(vis.LeafFaces[leaf.FirstLeafFace + k]);
  }
  for (const std::int32_t f : vis.UnlistedFaces) consider(f);
  // File order, as the full drawing has it: faces at equal depth keep the same winner.
  std::sort(vis.ChosenFaces.begin(), vis.ChosenFaces.end());
  vis.LastFaceCount = static_cast<int>(vis.ChosenFaces.size());
  return &vis.ChosenFaces;
}
