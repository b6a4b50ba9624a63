// Mesh files (.KezMesh): reading and drawing.
#pragma once

// Filled in with the mesh reader.
struct TKezMesh {};
