// Curved surfaces: a patch face's control grid tessellated into triangles, for drawing and for
// the level collision.
#pragma once

#include <cstdint>
#include <vector>

#include "level/Q3BSP.h"

// The triangles of one tessellated patch face. Triangles run clockwise seen from the face's front,
// as the level's polygon faces do.
struct TPatchMesh {
  std::vector<TBSPVertex> Vertices;      // position, texture and lightmap coordinates, normal, colour
  std::vector<std::uint32_t> Triangles;  // three indices into Vertices per triangle
};

// Tessellates a patch face: its VertexCount vertices from FirstVertex hold a PatchSize[0] x
// PatchSize[1] control grid (both odd, at least 3), made of biquadratic Bezier patches that share
// their edge rows; each becomes subdivisions x subdivisions quads (clamped to 1 ..
// kMaxPatchSubdivisions). False, with mesh empty, when the face is no patch or its grid does not
// fit its vertices.
bool TessellatePatchFace(const TQuake3BSP& level, const TBSPFace& face, int subdivisions, TPatchMesh& mesh);
