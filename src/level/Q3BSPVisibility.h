// Visibility culling of the world's faces: the level's BSP tree, its leaves and the cluster-to-
// cluster visibility bits, and the choice of the faces a view can show. Drawing a chosen face set
// in file order gives the same picture as drawing every face: a face left out is behind walls
// (not visible from the eye's cluster) or outside the view frustum.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "GlobalUnits/ByteReader.h"
#include "level/BspFormat.h"

struct TQuake3BSP;

// Whether the level drawing culls the world's faces (the Options item and the --culling switches).
// Off by default: every world face is drawn every frame.
extern bool VisibilityCulling;

// An axis-aligned box in the engine's axes (y up), level units.
struct TCullBox {
  float Mins[3] = {}, Maxs[3] = {};
};

// A plane a x + b y + c z + d >= 0 bounding the view volume, in the engine's axes.
struct TFrustumPlane {
  double a, b, c, d;
};

// The six planes of the view volume of GL's column-major modelview and projection matrices.
std::array<TFrustumPlane, 6> FrustumPlanes(const float modelview[16], const float projection[16]);
// False when the whole box lies outside one of the planes.
bool BoxMeetsFrustum(const TCullBox& box, const std::array<TFrustumPlane, 6>& planes);

// One BSP node: a child >= 0 is a node, a child < 0 is leaf -(child + 1).
struct TBSPNode {
  std::int32_t Plane = 0;
  std::int32_t Children[2] = {};  // [0] in front of the plane, [1] behind it
};

// One BSP leaf as the culling uses it.
struct TBSPLeaf {
  std::int32_t Cluster = -1;  // -1: solid or outside the level
  std::int32_t FirstLeafFace = 0, LeafFaceCount = 0;
  TCullBox Bounds;  // the leaf's bounds as stored, widened by a margin
};

// A splitting plane of the BSP tree in the file's axes (z up): points with
// Dot(Normal, p) - Distance > 0 are in front.
struct TSplitPlane {
  float Normal[3] = {};
  float Distance = 0;  // level units
};

struct TLevelVisibility {
  std::vector<TSplitPlane> Planes;
  std::vector<TBSPNode> Nodes;
  std::vector<TBSPLeaf> Leaves;
  std::vector<std::int32_t> LeafFaces;  // face indices, listed by the leaves
  std::int32_t ClusterCount = 0;
  std::int32_t BytesPerCluster = 0;
  std::vector<std::uint8_t> ClusterBits;    // ClusterCount rows of BytesPerCluster bytes
  std::vector<TCullBox> FaceBounds;         // per face of the level, widened by a margin
  std::vector<std::int32_t> UnlistedFaces;  // world polygons no non-solid leaf lists: always candidates
  std::string Problem;                      // why culling is not available for this level; empty when it is

  // What the last SelectVisibleFaces saw (for tools and benchmarks).
  int LastEyeCluster = -1;  // -1 when it fell back to every face
  int LastFaceCount = 0;    // faces chosen, or every world face on a fall-back

  // Scratch of the per-frame choice, sized at load so a frame allocates nothing.
  std::vector<std::uint32_t> FaceStamp;
  std::uint32_t Stamp = 0;
  std::vector<std::uint8_t> VisibleClusters;
  std::vector<std::int32_t> NodeStack;
  std::vector<std::int32_t> ChosenFaces;

  bool Usable() const { return Problem.empty() && !Nodes.empty(); }
};

// A lump's place in the file as the directory gives it: bytes from the start, and its length.
struct TLumpRange {
  std::int64_t Offset = 0;
  std::int64_t Length = 0;
};

// Reads the planes, nodes, leaves, leaf faces and visibility lumps of a level whose faces,
// vertices, mesh vertices and models are already read and checked. Never refuses the level: a
// missing, damaged or inconsistent part leaves the result without culling, with Problem saying
// why; every size, offset and index is checked before use.
TLevelVisibility ReadLevelVisibility(const TByteReader& file,
                                     const std::array<TLumpRange, bspfile::kMaxLumpCount>& lumps,
                                     const TQuake3BSP& level);

// Marks the clusters the eye of the view (GL's column-major modelview) can see, for the boxes asked
// about next (BoxInSeenCluster). False when that cannot tell: the level has no usable visibility
// data, or the eye is in a solid leaf or outside the level (or within a hair of one); every box is
// then to be drawn.
bool MarkClustersSeenFromView(TLevelVisibility& visibility, const float modelview[16]);

// Whether a box (engine axes, level units) reaches into a leaf of a cluster the last
// MarkClustersSeenFromView marked, or reaches no open leaf at all (wholly in solid or outside the
// level, where the clusters say nothing). False means walls hide it from that eye.
bool BoxInSeenCluster(TLevelVisibility& visibility, const TCullBox& box);

// The world faces (model 0, ascending face index, so file order) that the view can show, for the
// view given by GL's column-major modelview and projection matrices. Nullptr when every world face
// must be drawn: the level has no usable visibility data, or the eye is in a solid leaf or outside
// the level (or within a hair of one).
const std::vector<std::int32_t>* SelectVisibleFaces(TLevelVisibility& visibility, const TQuake3BSP& level,
                                                    const float modelview[16], const float projection[16]);
